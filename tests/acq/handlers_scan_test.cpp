// The channel-scan test handler: the dwell modes 3000, 3100 and 3200 (channel advance on the
// sense bit, the end of vector 0's array stopping the run) and the 128-step scan, on the
// simulated event card's scan logic.
#include <algorithm>

#include "acq/acq.h"
#include "acq/handlers.h"
#include "tests/acq/handlers_fixture.h"

namespace daq::test {
namespace {

// The system with vector 0 routed to a dwell array of the given length and vectors 1 to 3 to
// 4096-channel arrays, the test handler installed, and every card and 8259 access recorded.
struct ScanRig {
  explicit ScanRig(int dwell_length, const std::string& lab = "", const std::string& settings = "")
      : t(lab, (dwell_length ? "define dwell " + std::to_string(dwell_length) + "\nvector 0 dwell\n" : std::string()) +
                   "define h1 4096\nvector 1 h1\ndefine h2 4096\nvector 2 h2\ndefine h3 4096\nvector 3 h3\n" +
                   settings + "loadint test\n"),
        card(t.d.acq.lab->card(), log),
        pic(t.d.acq.pic, log) {
    t.run();
    t.d.acq.ports.attach(0x300, 8, &card);
    t.d.acq.ports.attach(0x20, 2, &pic);
  }
  uint16_t* channels(int vector) { return routed_array(t.d, vector)->data; }
  // One interrupt with the channel-advance input at level.
  void interrupt(bool sense) {
    t.lab().card().set_sense(sense);
    handler_test(t.d);
  }
  LabDaq t;
  std::vector<std::string> log;
  PortRecorder card;
  PortRecorder pic;
};

TEST(HandlersScan, VectorZeroNotRoutedTouchesNoPort) {
  ScanRig r(0);
  for (uint16_t t0 : {3000, 3100, 3200, 4095, 12}) {
    r.t.d.acq.t0 = t0;
    handler_test(r.t.d);
  }
  EXPECT_TRUE(r.log.empty());
}

TEST(HandlersScan, DwellCountsPerChannelAndHistogramsTheClosedChannel) {
  ScanRig r(8, "", "t0 3000\n");
  for (bool s : {false, false, false, false, true, true, false}) r.interrupt(s);
  const uint16_t* dwell = r.channels(0);
  EXPECT_EQ(std::vector<uint16_t>(dwell, dwell + 8), (std::vector<uint16_t>{4, 0, 2, 1, 0, 0, 0, 0}));
  EXPECT_EQ(counts_of(r.t.d, {1, 2}), (std::vector<Count>{{1, 0, 1}, {1, 1, 1}, {1, 2, 1}}));
  const std::vector<std::string> one = {"out8 304=64", "in8 300", "out8 20=20"};
  ASSERT_EQ(r.log.size(), 7 * one.size());
  EXPECT_TRUE(std::equal(one.begin(), one.end(), r.log.end() - 3));
}

TEST(HandlersScan, EndOfTheDwellArrayStopsTheRun) {
  struct Case {
    uint16_t t0;
    bool run_done;
  };
  for (Case c : {Case{3000, true}, Case{3100, false}, Case{3200, true}}) {
    ScanRig r(4, "", "t0 " + std::to_string(c.t0) + "\n");
    intstate(r.t.d, 1);
    r.channels(0)[0] = 4;  // the pointer at the end, even: an odd sense advances
    r.log.clear();
    r.interrupt(true);
    EXPECT_FALSE(r.t.d.acq.acquiring) << c.t0;
    EXPECT_EQ(r.t.d.interp.run_done, c.run_done) << c.t0;
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(r.log.back(), "out8 20=20") << c.t0;
    EXPECT_EQ(r.channels(0)[0], 4) << c.t0;
  }
}

TEST(HandlersScan, Mode3100MapsTheTwoChannelsBeforeThePointer) {
  struct Case {
    uint16_t flags;
    uint16_t before, last;
    std::vector<Count> counts;
  };
  const Case cases[] = {
      {0, 100, 200, {{2, 67, 1}}},
      {4, 100, 200, {{2, 1650, 1}}},
      {4, 100, 0x0FFF, {}},  // shifted to 0xFFF0: negative, so the map value is 0xFFFF and refused
  };
  for (const Case& c : cases) {
    ScanRig r(16, "", "t0 3100\nflags " + std::to_string(c.flags) + "\n");
    uint16_t* dwell = r.channels(0);
    dwell[0] = 4;
    dwell[3] = c.before;
    dwell[4] = c.last;
    r.interrupt(true);
    EXPECT_EQ(dwell[0], 5);
    EXPECT_EQ(counts_of(r.t.d, {1, 2}), c.counts) << c.flags << " " << c.last;
  }
}

TEST(HandlersScan, Mode3200MapsIntervalsAgainstDwellValues) {
  ScanRig r(16, "", "t0 3200\nflags 6\n");
  uint16_t* dwell = r.channels(0);
  dwell[0] = 2;
  dwell[2] = 5;
  dwell[3] = 5;
  r.interrupt(true);   // tick 1: closes channel 2 (value 5), first sighting of 5
  r.interrupt(false);  // tick 2: closes channel 3 (value 5), one tick after the last sighting
  EXPECT_EQ(counts_of(r.t.d, {1, 2}), (std::vector<Count>{{1, 5, 2}, {2, 1 * 64 + 5, 1}}));
  EXPECT_EQ(r.channels(3)[5], 2);
  EXPECT_EQ(r.t.d.acq.test_tick, 2);
  EXPECT_EQ(r.t.d.acq.test_interval, 1);
  EXPECT_EQ(r.t.d.acq.test_last, 5);

  // At 4096 the sightings are forgotten and the tick starts again at 1.
  r.t.d.acq.test_tick = 4095;
  r.channels(3)[7] = 9;
  r.interrupt(false);  // pointer 4 is even: no advance
  EXPECT_EQ(r.channels(3)[7], 0);
  EXPECT_EQ(r.t.d.acq.test_tick, 1);
}

std::vector<std::string> scan_log(const std::vector<std::string>& step_values) {
  std::vector<std::string> log = {"out8 305=80", "out8 305=c0", "out8 305=c1", "out8 306=c1", "out8 305=c0"};
  if (step_values.size() == 1) log.push_back(step_values[0]);
  for (int i = 0; i < 128; ++i) {
    if (step_values.size() == 128) log.push_back(step_values[i]);
    log.insert(log.end(), {"in8 300", "in8 300", "out8 306=c1"});
  }
  log.insert(log.end(), {"out8 305=b0", "out8 305=80", "out8 305=0", "out8 20=20"});
  return log;
}

TEST(HandlersScan, ScanWithOneStepValue) {
  ScanRig r(4096, "[sense]\nscan_hits = [3, 77]\n", "t0 300\n");
  handler_test(r.t.d);
  EXPECT_EQ(r.log, scan_log({"out8 304=2c"}));  // the low byte of T0
  EXPECT_EQ(counts_of(r.t.d, {0, 1}), (std::vector<Count>{{0, 3, 1}, {0, 77, 1}}));
}

TEST(HandlersScan, ScanWithStepValuesFromVectorOne) {
  // Every input sits at level 100; vector 1 sets the threshold of each step: 50 for the first
  // 64 steps (they fire), 150 for the rest. T0 4095 counts in vector 1, T0 4000 in vector 0.
  std::string levels = "[sense]\nscan_levels = [";
  for (int i = 0; i < 128; ++i) levels += std::string(i ? ", " : "") + "100";
  levels += "]\n";
  for (uint16_t t0 : {4095, 4000}) {
    ScanRig r(4096, levels, "t0 " + std::to_string(t0) + "\n");
    uint16_t* thresholds = r.channels(1);
    std::vector<std::string> writes;
    for (int i = 0; i < 128; ++i) {
      thresholds[i] = static_cast<uint16_t>(i < 64 ? 0x1232 : 150);  // only the low byte is written
      writes.push_back(i < 64 ? "out8 304=32" : "out8 304=96");
    }
    handler_test(r.t.d);
    EXPECT_EQ(r.log, scan_log(writes)) << t0;
    const int vector = t0 == 4095 ? 1 : 0;
    for (int i = 0; i < 128; ++i) {
      const int before = vector == 1 ? (i < 64 ? 0x1232 : 150) : 0;
      ASSERT_EQ(r.channels(vector)[i] - before, i < 64 ? 1 : 0) << t0 << " step " << i;
    }
  }
}

}  // namespace
}  // namespace daq::test

namespace daq::test {
namespace {

// On the test bench's laboratory: 100 test interrupts a second, the advance input toggling
// every 50 ms, so each dwell channel counts about five interrupts and vector 1 histograms them.
TEST(HandlersScan, DwellRunOnTheTestBench) {
  LabSpec lab;
  std::string error;
  ASSERT_TRUE(read_lab_file(std::string(DAQ_SHIPPED_DIR) + "/lab/handlers/scan.toml", lab, error)) << error;
  TestDaq t("define dwell 64\nvector 0 dwell\ndefine closed 4096\nvector 1 closed\nt0 3000\nloadint test\n");
  ASSERT_TRUE(acq_use_lab(t.d, lab, error)) << error;
  t.run();
  intstate(t.d, 1);
  t.d.platform.wait_ms(1000);
  intstate(t.d, 0);
  const uint16_t* dwell = routed_array(t.d, 0)->data;
  const uint16_t* closed = routed_array(t.d, 1)->data;
  EXPECT_GE(dwell[0], 20);
  EXPECT_LE(dwell[0], 22);
  for (int ch = 3; ch < dwell[0]; ++ch) {
    EXPECT_GE(dwell[ch], 4) << ch;
    EXPECT_LE(dwell[ch], 6) << ch;
  }
  uint64_t histogrammed = 0;
  for (int v = 4; v <= 6; ++v) histogrammed += closed[v];
  EXPECT_GE(histogrammed, static_cast<uint64_t>(dwell[0] - 4));
}

}  // namespace
}  // namespace daq::test
