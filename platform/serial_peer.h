#pragma once
// A simulated instrument at the far end of a serial line: a channel of the bus serial module
// or a PC COM port running on the simulated laboratory.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace daq {

class SerialPeer {
 public:
  virtual ~SerialPeer() = default;
  // A character sent by the program reaches the instrument at time now (seconds).
  virtual void receive(uint8_t c, double now) = 0;
  // The next character the instrument sends, if one is due by now; -1 when none is.
  virtual int transmit(double now) = 0;
};

// An instrument as the laboratory file declares it.
struct SerialInstrumentSpec {
  std::string line;  // "bus0", "bus1" (channels of the bus serial module), "com1", "com2"
  std::string kind;  // "goniometer", ...
  std::map<std::string, double> numbers;
  std::map<std::string, std::string> texts;
  std::string where;  // file and line, for messages
};

// Builds the simulated instrument of a spec; null with a reason when the kind or an option is
// unknown or impossible.
std::unique_ptr<SerialPeer> make_serial_instrument(const SerialInstrumentSpec& spec, std::string& error);

}  // namespace daq
