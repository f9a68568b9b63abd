#pragma once
// The integer arithmetic shared by the event handlers, in the widths the handlers were written
// in: 16-bit unsigned ADC values, 32-bit products taken modulo 2^32, logical right shifts.
#include <cstdint>

namespace daq {

// Pair index: a 64 x 64 map with y on the slow axis, ((y AND 0x0FC0) x 64 OR x) / 64.
constexpr uint32_t pair_index(uint32_t x, uint32_t y) { return ((y & 0x0FC0u) * 64u | x) >> 6; }

// Time-walk product (((t0 - t)^2 / 2^k) x a) / 1024: t0 - t is a signed 32-bit difference,
// the square and the product wrap modulo 2^32, both divisions are logical shifts.
constexpr uint32_t time_walk(uint16_t t0, uint16_t a, uint16_t t, unsigned k) {
  uint32_t diff = static_cast<uint32_t>(static_cast<int32_t>(t0) - static_cast<int32_t>(t));
  uint32_t square = diff * diff;
  return ((square >> k) * a) >> 10;
}

// Channel pair of two channel_of results (either may be -1): (ca x 64 OR cb) AND 0x0FFF.
constexpr uint16_t channel_pair(int16_t ca, int16_t cb) {
  return static_cast<uint16_t>((static_cast<int32_t>(ca) * 64 | static_cast<int32_t>(cb)) & 0x0FFF);
}

// Mean of two values in unsigned 16-bit arithmetic.
constexpr uint16_t mean16(uint16_t a, uint16_t b) { return static_cast<uint16_t>(a + b) >> 1; }

// A 16-bit value shifted left by count bits, as the handlers' 16-bit shifts do (0 from 16 on).
constexpr uint16_t shl16(uint16_t v, unsigned count) {
  return count >= 16 ? 0 : static_cast<uint16_t>(v << count);
}

}  // namespace daq
