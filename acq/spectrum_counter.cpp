/*
 * Sends values of a counter that is not direct to histogram_into, and tells why a direct one
 * refused: 2, 3 or 4.
 */
#include "acq/spectrum_counter.h"

namespace daq {

int count_outside(SpectrumCounter& c, uint16_t value) {
  if (!c.direct) return histogram_into(c.array, value);
  const uint32_t v = static_cast<uint32_t>(value) >> c.shift;
  return v < c.array->lld ? 2 : v > c.array->uld ? 3 : 4;
}

}  // namespace daq
