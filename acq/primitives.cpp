/*
 * Rescales an array whose channel just wrapped to 0: that channel is restored to 65535 first, so
 * halving leaves it at 32767.
 */
#include "acq/primitives.h"

namespace daq {

void halve_after_overflow(ArrayDescriptor& a, uint16_t channel) {
  const int16_t p = a.prescale;
  const int16_t doubled = p >= 0x4000 ? 0x4000 : static_cast<int16_t>(2 * p);
  a.prescale = a.prescale_count = doubled;
  a.data[channel] = 0xFFFF;
  for (int32_t i = 0; i < a.length; ++i) a.data[i] >>= 1;
}

}  // namespace daq
