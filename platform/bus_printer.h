#pragma once
// The printer interface of the simulated instrument bus (address 26 in the laboratory).
#include <cstdint>
#include <string>

#include "platform/bus_card.h"

namespace daq {

// Function 0 reads the status (bit 3: not ready, when the output file cannot be written),
// function 2 puts a character on the data lines, function 1 strobes it out: the character's
// low 7 bits are appended to the output file.
class PrinterModule : public BusModule {
 public:
  explicit PrinterModule(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }

  bool cycle(int function, uint16_t data, uint16_t& read_data, double now) override;

 private:
  std::string path_;
  uint8_t latched_ = 0;
  bool failed_ = false;
};

}  // namespace daq
