#pragma once
// The routing tests of the handlers, free of side effects.
#include <cstdint>

#include "acq/primitives.h"

namespace daq {

// The channel a value sent to a vector would be counted in, or -1. A value inside the window
// but below the offset gives a negative channel (unlike histogram_value, which refuses it).
inline int16_t channel_of(Daq& d, int vector, uint16_t value) {
  const ArrayDescriptor* a = routed_array(d, vector);
  if (!a) return -1;
  const int16_t shifted = static_cast<int16_t>(static_cast<int16_t>(value) >> (a->shift < 16 ? a->shift : 15));
  const uint16_t u = static_cast<uint16_t>(shifted);
  if (u < a->lld || u > a->uld) return -1;
  const int16_t channel = static_cast<int16_t>(shifted - static_cast<int16_t>(a->offset));
  return channel >= a->length ? -1 : channel;
}

inline int in_gate(Daq& d, unsigned gate, int vector, uint16_t value) {
  const int16_t ch = channel_of(d, vector, value);
  if (ch == -1 || gate >= static_cast<unsigned>(kGates)) return 0;
  const GateEntry& g = d.routing.gate_table[gate];
  const uint16_t u = static_cast<uint16_t>(ch);
  return g.lld <= u && u <= g.uld;
}

inline int in_rgate(Daq& d, unsigned rgate, int vector, uint16_t value) {
  const int16_t ch = channel_of(d, vector, value);
  if (ch == -1 || rgate > d.routing.highest_rgate || rgate >= static_cast<unsigned>(kRgates)) return 0;
  const RgateEntry& r = d.routing.rgate_table[rgate];
  const uint16_t u = static_cast<uint16_t>(ch);
  return r.lld <= u && u <= r.uld;
}

}  // namespace daq
