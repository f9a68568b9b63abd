#pragma once
// A handler's spectra resolved once per interrupt, for a handler that counts many values into
// each: the values that reach a channel form one window of shifted values, so a value costs
// one comparison instead of three, and the settings are read from the counter instead of the
// array. Only the channels and the prescale change while a handler runs (an overflow halves
// the channels and doubles the prescale); a counter keeps the short path only while nothing
// else can change its array's prescale, and counts through histogram_into otherwise.
#include <algorithm>
#include <cstdint>
#include <span>

#include "acq/primitives.h"

namespace daq {

struct SpectrumCounter {
  ArrayDescriptor* array = nullptr;  // null: not routed
  uint16_t* window = nullptr;        // the channel of the shifted value first
  uint32_t first = 0;  // the shifted values first .. first + count - 1 reach a channel
  uint32_t count = 0;  // 0 while the counter does not count directly
  uint8_t shift = 0;
  bool prescaled = false;  // the prescale halves after an overflow (prescale 1)
  bool direct = false;     // counted here; else by histogram_into
};

// Resolves the arrays routed to vectors first_vector, first_vector + 1 ... one counter each.
// A counter counts directly when its array has no prescaling yet, its channels do not wrap
// past 65535, and no other counter of the set counts into the same array.
inline void resolve_counters(Daq& d, int first_vector, std::span<SpectrumCounter> counters) {
  for (size_t i = 0; i < counters.size(); ++i) {
    SpectrumCounter& c = counters[i];
    ArrayDescriptor* a = routed_array(d, first_vector + static_cast<int>(i));
    c = SpectrumCounter();
    c.array = a;
    if (!a || a->prescale > 1) continue;
    // The channels offset .. offset + length - 1, and of their values those within lld .. uld.
    const uint32_t channels_end = static_cast<uint32_t>(a->offset) + static_cast<uint32_t>(std::max(a->length, 0));
    if (channels_end > 65536) continue;
    const uint32_t first = std::max(a->lld, a->offset);
    const uint32_t end = std::min(static_cast<uint32_t>(a->uld) + 1, channels_end);
    c.first = first;
    c.count = end > first ? end - first : 0;
    c.window = c.count ? a->data + (first - a->offset) : a->data;
    c.shift = static_cast<uint8_t>(a->shift & 31);
    c.prescaled = a->prescale == 1;
    c.direct = true;
  }
  for (size_t i = 0; i < counters.size(); ++i)
    for (size_t j = i + 1; j < counters.size(); ++j)
      if (counters[i].array && counters[i].array == counters[j].array) {
        counters[i].direct = counters[j].direct = false;
        counters[i].count = counters[j].count = 0;
      }
}

// A value outside the window, or any value while the counter is not direct.
int count_outside(SpectrumCounter& c, uint16_t value);

// Counts a value exactly as histogram_into(c.array, value) does, with its result codes.
inline int count_into(SpectrumCounter& c, uint16_t value) {
  const uint32_t v = (static_cast<uint32_t>(value) >> c.shift) - c.first;
  if (v >= c.count) [[unlikely]]
    return count_outside(c, value);
  if (++c.window[v] != 0 || !c.prescaled) return 0;
  halve_after_overflow(*c.array, static_cast<uint16_t>(c.window + v - c.array->data));
  c.direct = false;  // the prescale has doubled: from now on values are prescaled
  c.count = 0;
  return 0;
}

}  // namespace daq
