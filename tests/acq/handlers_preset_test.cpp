// goni18jul and emil99: their histograms, the goniometer step counter, and the runfor preset
// that stops the run from inside the interrupt and still ends it with the end of interrupt.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "acq/event_ports.h"
#include "acq/handlers.h"
#include "tests/acq/handlers_fixture.h"

namespace daq::test {
namespace {

// Leaving a vector out of the routed list makes its histogram refuse events, which is how a row
// tests what a handler does after a refusal.
TEST(HandlersPreset, Cases) {
  // In the refused-copy row vector 11 is not routed: runfor 2 falls to 1 on ADC 0, stays at 1 on
  // ADC 1 although vector 1 counted it, and reaches 0 on ADC 2, so [0, 4] is not counted. In the
  // emil99 rows with flags 1, vector 9 has ADC 3 on the slow axis: 100 / 64 = 1 and 200 / 64 = 3
  // give 1 * 64 + 3 = 67.
  const HandlerCase cases[] = {
      {"goni18jul: ADC 0, 1, 2 and their copies; ADC 4 dropped", "goni18jul",
       "[0, 100], [1, 200], [2, 300], [4, 400]", "", {0, 1, 2, 4, 5, 10, 11, 12},
       {{0, 100, 1}, {4, 100, 1}, {10, 100, 1}, {1, 200, 1}, {5, 200, 1}, {11, 200, 1}, {2, 300, 1},
        {12, 300, 1}}},
      {"goni18jul: T0 1234 rewires the ADCs (6 -> 0, 3 -> 2, 4 -> 3, 0 -> 7)", "goni18jul",
       "[6, 100], [3, 300], [4, 1], [0, 5]", "t0 1234\n", {0, 2, 3, 4, 10, 12, 13},
       {{0, 100, 1}, {4, 100, 1}, {10, 100, 1}, {2, 300, 1}, {12, 300, 1}, {3, 10, 1}, {13, 11, 1}}},
      {"goni18jul: runfor 2 stops after the second counted event", "goni18jul",
       "[0, 1], [1, 2], [2, 3], [0, 4]", "runfor 2\n", {0, 1, 10, 11, 12},
       {{0, 1, 1}, {10, 1, 1}, {1, 2, 1}, {11, 2, 1}}},
      {"goni18jul: an event whose copy is refused is not counted down", "goni18jul",
       "[0, 1], [1, 2], [2, 3], [0, 4]", "runfor 2\n", {0, 1, 2, 10, 12},
       {{0, 1, 1}, {10, 1, 1}, {1, 2, 1}, {2, 3, 1}, {12, 3, 1}}},
      {"emil99: singles, the ADC 0, 1, 2 chain, and ADC 3 alone without flag bit 0", "emil99",
       "[3, 100], [4, 200], [5, 7], [0, 10], [1, 20], [2, 30], [0, 11], [2, 12], [1, 13]", "",
       {1, 2, 3, 4, 5, 6, 8, 9},
       {{1, 100, 1}, {2, 200, 1}, {6, 7, 1}, {3, 10, 1}, {4, 20, 1}, {5, 30, 1}, {8, 0, 1}, {3, 11, 1}}},
      {"emil99: flag bit 0 pairs ADC 3 with a following ADC 4, else the rules below ADC 3's examine that event",
       "emil99", "[3, 100], [4, 200], [3, 101], [5, 7], [3, 102], [0, 10], [1, 20], [2, 30]", "flags 1\n",
       {1, 2, 3, 4, 5, 6, 8, 9},
       {{1, 100, 1}, {2, 200, 1}, {9, 67, 1}, {1, 101, 1}, {6, 7, 1}, {1, 102, 1}, {3, 10, 1}, {4, 20, 1},
        {5, 30, 1}, {8, 0, 1}}},
      {"emil99: an ADC 3 after an ADC 3 is not paired again: dropped, and the ADC 4 after it stands alone",
       "emil99", "[3, 1000], [3, 1100], [4, 1200], [5, 0]", "flags 1\n", {1, 2, 6, 9},
       {{1, 1000, 1}, {2, 1200, 1}, {6, 0, 1}}},
  };
  for (const HandlerCase& c : cases) run_case(c);
}

TEST(HandlersPreset, RunforStopsTheRunAndFlagsDone) {
  struct Case {
    const char* handler;
    const char* events;
    const char* settings;
    // Expected countdown after the run; the preset itself is in settings. In the last row gate 1
    // passes two of the three events, so 3 ends at 1 and the run goes on.
    uint32_t runfor;
    bool stops;
    size_t left;  // events still in the FIFO
  };
  const Case cases[] = {
      {"goni18jul", "[0, 1], [0, 2], [0, 3]", "runfor 2\n", 0, true, 1},
      {"goni18jul", "[0, 1], [0, 2], [0, 3]", "runfor 0\n", 0, false, 0},
      {"goni18jul", "[3, 1], [3, 2], [3, 3]", "runfor 2\n", 0, true, 1},  // step counter events count too
      {"emil99", "[6, 1], [6, 2000], [6, 3], [6, 4]", "runfor 2\ngate 1 0 1000\n", 0, true, 1},
      {"emil99", "[6, 1], [6, 2000], [6, 3]", "runfor 3\ngate 1 0 1000\n", 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.handler) + " " + c.events + " " + c.settings);
    // Vectors 3 and 4 stay unrouted, yet goni18jul still counts ADC 3 and ADC 0 events down, so
    // not every refused histogram exempts an event from the countdown.
    LabDaq t(lab_with_events(c.events), std::string("define a 4096\nvector 0 a\nvector 7 a\nvector 10 a\nvector 13 a\n") +
                                            c.settings + "loadint " + c.handler + "\n");
    t.run();
    std::vector<std::string> log;
    // Attached after the setup script has run, so the log begins with the start of the run. The
    // recorder has to pass accesses on, because the masked(5) check below reads the 8259's own
    // state.
    PortRecorder pic(t.d.acq.pic, log);
    t.d.acq.ports.attach(0x20, 2, &pic);
    intstate(t.d, 1);  // the start polls once: the script's events arrive and are taken
    EXPECT_EQ(t.d.acq.acquiring, !c.stops);
    EXPECT_EQ(t.d.interp.run_done, c.stops);
    EXPECT_EQ(t.d.acq.runfor, c.runfor);
    // The handler's own stop masks IRQ 5 (port 0x21) before the end of interrupt closes it.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.back(), "out8 20=20");
    if (c.stops) {
      // 0xb8 has bit 5 set, the mask bit of IRQ 5. Its place just before the last entry proves the
      // order: mask first, then end of interrupt.
      EXPECT_EQ(log[log.size() - 2], "out8 21=b8");
    }
    EXPECT_EQ(t.d.acq.pic.masked(5), c.stops);
    EXPECT_EQ(t.lab().card().size(), c.left);  // after a stop the rest waits in the FIFO
  }
}

// The interrupt only sets run_done; the script runs later, when the command loop sees the flag.
// The script's bare runfor prints the counter, which makes its execution visible in the output.
TEST(HandlersPreset, RunforStopRunsDoneFromTheCommandLoop) {
  // The process id keeps test processes that run at the same time out of each other's directory.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("handlers_done_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "$done.daq") << "runfor\n";
  setenv("DAQDIR", dir.c_str(), 1);
  LabDaq t(lab_with_events("[0, 1], [0, 2], [0, 3]"),
           "define a 4096\nvector 0 a\nvector 10 a\nloadint goni18jul\nrunfor 2\n");
  t.run();
  t.d.interp.mask = false;  // as &unmask leaves it
  const std::string out = t.run("a\nt0\n");
  // DAQDIR belongs to the whole process, so it is cleared before the checks. An ASSERT placed
  // above this line could return early and leave later tests with a deleted or stale directory.
  unsetenv("DAQDIR");
  std::filesystem::remove_all(dir);
  EXPECT_FALSE(t.d.acq.acquiring);
  EXPECT_FALSE(t.d.interp.run_done);  // taken by the loop when it started the script
  EXPECT_NE(out.find("$done.daq)"), std::string::npos) << out;
  // The value 0 shows that the script ran after the countdown from 2 had finished.
  EXPECT_NE(out.find("\nrunfor = 0"), std::string::npos) << out;
}

// The counter has 100 positions, so 101 events are the fewest that show the wrap: the last one
// lands on channel 10 again.
TEST(HandlersPreset, GoniCounterRunsTenTo109AndBack) {
  std::string events;
  for (int i = 0; i < 101; ++i) events += std::string(i ? ", " : "") + "[3, 0]";
  std::vector<Count> counts;
  for (int ch = 10; ch <= 109; ++ch) counts.push_back({3, ch, ch == 10 ? 2 : 1});
  // The copy in vector 13 lies one channel above the counter, so it reaches 110 although the
  // counter itself goes back to 10 after 109.
  for (int ch = 11; ch <= 110; ++ch) counts.push_back({13, ch, ch == 11 ? 2 : 1});
  run_case({"goni18jul counter", "goni18jul", events, "", {3, 13}, counts});

  LabDaq t(lab_with_events("[3, 0], [3, 0]"), "define a 4096\nvector 3 a\nloadint goni18jul\n");
  t.run();
  // Set after loadint and before the start, which must not reset it: two events take it from 108
  // to 109 and then to 10. Vector 13 is not routed here, so the counter also advances when the
  // copy is refused.
  t.d.acq.goni_counter = 108;
  t.run("a\ns\n");
  EXPECT_EQ(t.d.acq.goni_counter, 10);
}

}  // namespace
}  // namespace daq::test
