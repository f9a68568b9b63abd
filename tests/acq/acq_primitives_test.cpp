// The array primitives of the handlers and the routing tests.
#include <gtest/gtest.h>

#include "acq/primitives.h"
#include "acq/routing.h"
#include "support/test_daq.h"

namespace daq::test {
namespace {

// Checks how the handlers' primitives count, store and gate values in arrays reached through a
// vector number. routed defines an array by command text and returns the descriptor in the table
// itself, so fields a test changes act on the next call. Without a usable array, histogram_value
// and append_event return 1, while channel_of, peek_channel and poke_channel return -1.
struct Primitives : ::testing::Test {
  TestDaq t;
  Daq& d = t.d;
  // Defines an array and routes a vector to it.
  ArrayDescriptor& routed(int vector, const char* define_line, const char* name) {
    t.run(std::string(define_line) + "\nvector " + std::to_string(vector) + " " + name + "\n");
    return d.store.array_table[find_array(d.store, name)];
  }
};

TEST_F(Primitives, HistogramValueWindowShiftAndOffset) {
  ArrayDescriptor& a = routed(4, "define spec 400", "spec");
  a.shift = 2;
  a.lld = 10;
  a.uld = 500;
  a.offset = 10;
  struct Case {
    uint16_t value;
    int result;
  } cases[] = {{44, 0}, {39, 2}, {2008, 3}, {1700, 4}};
  for (const Case& c : cases) EXPECT_EQ(histogram_value(d, 4, c.value), c.result) << c.value;
  EXPECT_EQ(a.data[1], 1);
  EXPECT_EQ(histogram_value(d, 5, 44), 1);    // not routed
  EXPECT_EQ(histogram_value(d, 150, 44), 1);  // out of range
  EXPECT_EQ(histogram_value(d, -1, 44), 1);
}

TEST_F(Primitives, PrescaleCountsEveryThirdValue) {
  ArrayDescriptor& a = routed(0, "define spec 100 prescale 3", "spec");
  std::string counted;
  for (int i = 1; i <= 9; ++i) {
    uint16_t before = a.data[5];
    histogram_value(d, 0, 5);
    if (a.data[5] != before) counted += std::to_string(i);
  }
  EXPECT_EQ(counted, "369");
}

TEST_F(Primitives, OverflowHalvesWithPrescaleAndWrapsWithout) {
  ArrayDescriptor& a = routed(0, "define spec 16 prescale 1", "spec");
  a.data[7] = 0xFFFF;
  a.data[3] = 9;
  EXPECT_EQ(histogram_value(d, 0, 7), 0);
  // With a prescale a full channel halves the whole array, 0xFFFF to 0x7FFF and 9 to 4, and
  // doubles the prescale from 1 to 2. The value that caused it is not added.
  EXPECT_EQ(a.data[7], 0x7FFF);
  EXPECT_EQ(a.data[3], 4);
  EXPECT_EQ(a.prescale, 2);
  EXPECT_EQ(a.prescale_count, 2);

  ArrayDescriptor& b = routed(1, "define plain 16", "plain");
  b.data[7] = 0xFFFF;
  b.data[3] = 9;
  EXPECT_EQ(histogram_value(d, 1, 7), 0);
  // With prescale 0 the full channel simply wraps to 0 and its neighbours keep their counts.
  EXPECT_EQ(b.data[7], 0);
  EXPECT_EQ(b.data[3], 9);
  EXPECT_EQ(b.prescale, 0);
}

TEST_F(Primitives, PrescaleStopsDoublingBeforeItTurnsNegative) {
  ArrayDescriptor& a = routed(0, "define spec 16 prescale 16384", "spec");
  // Makes the next value the one that counts, instead of the 16384th.
  a.prescale_count = 1;
  a.data[2] = 0xFFFF;
  histogram_value(d, 0, 2);
  // Doubling would give 32768, which a signed 16-bit number cannot hold, so the prescale stays
  // while the counts are still halved.
  EXPECT_EQ(a.prescale, 16384);
  EXPECT_EQ(a.data[2], 0x7FFF);
}

TEST_F(Primitives, EventBufferOfLengthFourHoldsThree) {
  ArrayDescriptor& a = routed(10, "define ev 4 type 10", "ev");
  for (uint16_t w : {0x1001, 0x1002, 0x1003}) EXPECT_EQ(append_event(d, 10, w), 0);
  EXPECT_EQ(d.acq.event_buffer_fill, 2);
  EXPECT_FALSE(d.interp.event_buffer_full);
  EXPECT_EQ(append_event(d, 10, 0x1004), 2);
  EXPECT_TRUE(d.interp.event_buffer_full);
  // Element 0 holds the number of events, which leaves three of the four words for data. The
  // fourth event is refused with 2 and the stored ones stay.
  EXPECT_EQ(a.data[0], 3);
  EXPECT_EQ(a.data[3], 0x1003);
  EXPECT_EQ(append_event(d, 11, 1), 1);
}

TEST_F(Primitives, DeletedArrayIsNeverCountedInto) {
  routed(0, "define spec 100", "spec");
  t.run("delete spec\n");
  // The vector was routed before the delete, so each primitive has to notice that its array is
  // gone.
  EXPECT_EQ(histogram_value(d, 0, 5), 1);
  EXPECT_EQ(append_event(d, 0, 5), 1);
  EXPECT_EQ(peek_channel(d, 0, 0), -1);
  EXPECT_EQ(poke_channel(d, 0, 0, 1), -1);
  EXPECT_EQ(channel_of(d, 0, 5), -1);
}

TEST_F(Primitives, PeekAndPokeCheckTheLength) {
  ArrayDescriptor& a = routed(2, "define spec 10", "spec");
  EXPECT_EQ(poke_channel(d, 2, 9, 0xFFFF), 0);
  EXPECT_EQ(a.data[9], 0xFFFF);
  // This -1 looks the same as the refusal of channel 10 below; the result alone cannot tell them
  // apart.
  EXPECT_EQ(peek_channel(d, 2, 9), -1);  // the word 0xFFFF reads as -1, as a 16-bit result
  EXPECT_EQ(poke_channel(d, 2, 10, 1), -1);
  EXPECT_EQ(peek_channel(d, 2, 10), -1);
}

TEST_F(Primitives, ChannelOfGivesNegativeChannelsBelowTheOffset) {
  ArrayDescriptor& a = routed(3, "define spec 400", "spec");
  a.shift = 1;
  a.lld = 10;
  a.uld = 300;
  a.offset = 50;
  // 40 >> 1 = 20, and 20 - 50 = -30. The window is tested before the offset is subtracted, so a
  // negative channel is a valid result: 98 would give 49 - 50 = -1, the same number as a refusal.
  EXPECT_EQ(channel_of(d, 3, 40), -30);   // 20 is inside the window, below the offset
  EXPECT_EQ(channel_of(d, 3, 200), 50);
  EXPECT_EQ(channel_of(d, 3, 10), -1);    // 5 is below lld
  EXPECT_EQ(channel_of(d, 3, 1000), -1);  // 500 above uld
  EXPECT_EQ(channel_of(d, 4, 200), -1);
}

TEST_F(Primitives, GatesAndRgatesTestTheChannel) {
  routed(0, "define spec 4096", "spec");
  t.run("gate 9 100 200\nrgate 4 10 20 0 0 1\n");
  EXPECT_EQ(in_gate(d, 9, 0, 150), 1);
  EXPECT_EQ(in_gate(d, 9, 0, 250), 0);
  // Gate 10 was not set and answers 0, just like a value outside a gate.
  EXPECT_EQ(in_gate(d, 10, 0, 150), 0);
  EXPECT_EQ(in_rgate(d, 4, 0, 15), 1);
  EXPECT_EQ(in_rgate(d, 4, 0, 25), 0);
  EXPECT_EQ(in_rgate(d, 5, 0, 15), 0);  // above highest_rgate
  t.run("rgate clear\n");
  EXPECT_EQ(in_rgate(d, 4, 0, 15), 0);
}

}  // namespace
}  // namespace daq::test
