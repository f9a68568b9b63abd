#pragma once
// A plain register module of the simulated instrument bus.
#include <cstdint>

#include "platform/bus_card.h"

namespace daq {

// Sixteen registers, addressed by function as on the laboratory's other bus modules:
// functions 0-15 read register f, functions 16-31 write register f - 16 with the cycle's
// data, higher functions are answered and do nothing. After each cycle the module may stay
// busy for a while.
class RegisterModule : public BusModule {
 public:
  static constexpr int kRegisters = 16;
  explicit RegisterModule(double busy_seconds = 0) : busy_seconds_(busy_seconds) {}
  void set(int reg, uint16_t value) { registers_[reg & 15] = value; }
  uint16_t get(int reg) const { return registers_[reg & 15]; }

  bool cycle(int function, uint16_t data, uint16_t& read_data, double now) override;
  bool busy(double now) const override { return now < busy_until_; }

 private:
  uint16_t registers_[kRegisters] = {};
  double busy_seconds_ = 0;
  double busy_until_ = 0;
};

}  // namespace daq
