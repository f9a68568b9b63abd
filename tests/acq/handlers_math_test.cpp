// The handlers' integer arithmetic, in the widths the handlers rely on.
#include "acq/handler_math.h"

#include <gtest/gtest.h>

namespace daq {
namespace {

TEST(HandlerMath, PairIndexIsA64By64MapWithYOnTheSlowAxis) {
  EXPECT_EQ(pair_index(0, 0), 0u);
  EXPECT_EQ(pair_index(4095, 0), 63u);
  EXPECT_EQ(pair_index(0, 4095), 63u * 64u);
  EXPECT_EQ(pair_index(1000, 2000), (2000u / 64u) * 64u + 1000u / 64u);
  // A wide x (the time-walk product before masking) spills into the slow axis as the OR does.
  EXPECT_EQ(pair_index(4084, 64), (64u * 64u | 4084u) >> 6);
}

TEST(HandlerMath, TimeWalkProductWrapsAndShiftsLogically) {
  struct Case { uint16_t t0, a, t; unsigned k; uint32_t expected; };
  const Case cases[] = {
      {4095, 1000, 4095, 10, 0},
      {4095, 1000, 0, 10, 15992},            // (4095^2 / 1024) x 1000 / 1024
      {4095, 4095, 0, 12, ((4095u * 4095u >> 12) * 4095u) >> 10},
      {0, 1, 100, 0, (100u * 100u) >> 10},  // a negative difference squares to the same value
      // 65535 - 0 squared wraps modulo 2^32, shifted logically (no sign).
      {65535, 1, 0, 0, (65535u * 65535u) >> 10},
      {65535, 4095, 0, 0, ((65535u * 65535u) * 4095u) >> 10},
  };
  for (const Case& c : cases)
    EXPECT_EQ(time_walk(c.t0, c.a, c.t, c.k), c.expected) << c.t0 << " " << c.a << " " << c.t;
}

TEST(HandlerMath, ChannelPairKeepsTwelveBitsOfMinusOne) {
  EXPECT_EQ(channel_pair(3, 5), 3 * 64 + 5);
  EXPECT_EQ(channel_pair(63, 63), 4095);
  EXPECT_EQ(channel_pair(3, -1), 0x0FFF);
  EXPECT_EQ(channel_pair(-1, 5), 0x0FC5);
  EXPECT_EQ(channel_pair(100, 0), (100 * 64) & 0x0FFF);
}

TEST(HandlerMath, SixteenBitHelpers) {
  EXPECT_EQ(mean16(4095, 4095), 4095);
  EXPECT_EQ(mean16(0xFFFF, 2), 0);  // the sum wraps in 16 bits first
  EXPECT_EQ(shl16(0x0FFF, 4), 0xFFF0);
  EXPECT_EQ(shl16(1, 16), 0);
  EXPECT_EQ(shl16(1, 40), 0);
}

}  // namespace
}  // namespace daq
