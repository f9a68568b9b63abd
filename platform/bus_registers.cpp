/*
 * Serves bus cycles on sixteen registers: function 18 stores the data in register 2 and reads back
 * 0.
 */
#include "platform/bus_registers.h"

namespace daq {

bool RegisterModule::cycle(int function, uint16_t data, uint16_t& read_data, double now) {
  read_data = function < kRegisters ? registers_[function] : 0;
  if (function >= kRegisters && function < 2 * kRegisters) registers_[function - kRegisters] = data;
  busy_until_ = now + busy_seconds_;
  return true;
}

}  // namespace daq
