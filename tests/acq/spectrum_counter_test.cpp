// The counters of a handler's spectra against histogram_into: the same result codes and the
// same channels, prescales and prescale counts, for any settings, arrays shared by several
// vectors, overflows and prescaling among them.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "acq/spectrum_counter.h"
#include "app/daq.h"

namespace daq {
namespace {

// Four arrays of random settings; vectors 0-5 routed to them, some to the same one, some not.
void lab_arrays(Daq& d, uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&](std::initializer_list<int> v) { return *(v.begin() + rng() % v.size()); };
  for (int i = 0; i < 4; ++i) {
    ArrayDescriptor& a = d.store.array_table[i];
    const int32_t length = pick({1, 7, 64, 300, 4096});
    set_array_name(a, ("a" + std::to_string(i)).c_str());
    allocate_channels(a, length);
    reset_array_settings(a, length);
    a.shift = static_cast<uint16_t>(pick({0, 0, 1, 3, 15, 16, 33}));
    // Channels ending below, at and past 65535, where the channel numbers wrap.
    a.offset = static_cast<uint16_t>(pick({0, 0, 5, 200, 65536 - length, 65537 - length, static_cast<int>(rng() % 65536)}));
    a.lld = static_cast<uint16_t>(pick({0, 0, 3, 100, static_cast<int>(rng() % 65536)}));
    a.uld = static_cast<uint16_t>(pick({65535, 4095, 250, static_cast<int>(rng() % 65536)}));
    a.prescale = a.prescale_count = static_cast<int16_t>(pick({0, 0, 1, 1, 2, 3, -4}));
    for (int32_t k = 0; k < length; ++k) a.data[k] = static_cast<uint16_t>(pick({0, 0xFFF0, 0xFFFF, 0x7FFF}));
  }
  d.store.array_count = 4;
  const int16_t map[6] = {0, 1, static_cast<int16_t>(rng() % 4), 3, -1, static_cast<int16_t>(rng() % 5 == 4 ? -1 : rng() % 4)};
  for (int v = 0; v < 6; ++v) d.routing.vector_map[v] = map[v];
}

void expect_same_arrays(const Daq& a, const Daq& b) {
  for (int i = 0; i < 4; ++i) {
    const ArrayDescriptor &x = a.store.array_table[i], &y = b.store.array_table[i];
    ASSERT_EQ(x.prescale, y.prescale) << i;
    ASSERT_EQ(x.prescale_count, y.prescale_count) << i;
    ASSERT_EQ(std::vector<uint16_t>(x.data, x.data + x.length), std::vector<uint16_t>(y.data, y.data + y.length)) << i;
  }
}

TEST(SpectrumCounter, CountsAsHistogramInto) {
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE(seed);
    auto counted = std::make_unique<Daq>(), reference = std::make_unique<Daq>();
    lab_arrays(*counted, seed);
    lab_arrays(*reference, seed);
    SpectrumCounter counters[6];
    resolve_counters(*counted, 0, counters);
    std::mt19937 rng(seed);
    for (int n = 0; n < 3000; ++n) {
      const int vector = static_cast<int>(rng() % 6);
      const uint16_t value = static_cast<uint16_t>(rng() % 3 ? rng() % 4096 : rng() % 65536);
      ASSERT_EQ(count_into(counters[vector], value), histogram_into(routed_array(*reference, vector), value))
          << "vector " << vector << " value " << value;
    }
    expect_same_arrays(*counted, *reference);
  }
}

}  // namespace
}  // namespace daq
