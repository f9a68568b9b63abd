// The status screen: its figures against the tables and the laboratory, the rates against a
// known rate, and the screen as the operator reads it.
#include <gtest/gtest.h>

#include "acq/event_ports.h"
#include "acq/status.h"
#include "tests/acq/acq_fixture.h"

namespace daq::test {
namespace {

// Runs small simulated laboratories and compares what collect_status gathers, and what
// format_status and the status command print, with figures known beforehand. A test builds its
// system from a laboratory text and, where needed, a command script, then reads one RunStatus.
// Scripts start and stop a run with "a" and "s". Tests that must look while the run is on call
// begin_run_figures and then intstate with 1, because the end of a script's input would stop it.
const char* kBurstLab = R"(
fifo_depth = 64
[[source]]
adc = 0
burst = 1500
peaks = [ { centroid = 1200, width = 4 } ]
[[source]]
adc = 1
burst = 300
background = 1
)";

TEST(Status, BurstRunShowsItsEventsAndCountsAsIntegrateDoes) {
  LabDaq t(kBurstLab,
           "define spec 4096\ndefine other 4096\nvector 0 spec\nvector 1 other\nvector 5 other\nloadint adc8\n"
           "a\ns\nintegrate spec 0 4095\n");
  t.run();
  const RunStatus s = collect_status(t.d);
  EXPECT_FALSE(s.running);
  EXPECT_EQ(s.handler, "adc8");
  EXPECT_EQ(s.description, "8 ADC (vector 0 - 7 and event vectors 10 - 17)");
  // 1500 from adc 0 and 300 from adc 1.
  EXPECT_EQ(s.events_read, 1800u);
  EXPECT_EQ(s.events_lost, 0u);
  ASSERT_EQ(s.arrays.size(), 2u);
  EXPECT_EQ(s.arrays[0].name, "spec");
  EXPECT_EQ(s.arrays[0].vectors, std::vector<int>{0});
  // The script ends with integrate over all 4096 channels, which leaves its sum in return1, so the
  // total is checked against the command as well as against the burst.
  EXPECT_EQ(s.arrays[0].total, static_cast<uint64_t>(t.d.store.return1));
  EXPECT_EQ(s.arrays[0].total, 1500u);
  EXPECT_NEAR(s.arrays[0].largest_channel, 1200, 8);
  // Two vectors routed to one array make one row that lists both. Only adc 1 has a source, so the
  // total stays 300 and is not counted once per vector.
  EXPECT_EQ(s.arrays[1].vectors, (std::vector<int>{1, 5}));
  EXPECT_EQ(s.arrays[1].total, 300u);

  // A new start counts afresh; the screen shows the same figures.
  std::string out = t.run("a\ns\nstatus\n");
  EXPECT_NE(out.find("Run      OFF, handler adc8: 8 ADC (vector 0 - 7 and event vectors 10 - 17)\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("Events   0 read"), std::string::npos) << out;  // a burst comes once
  // The new start resets the events read but not the channels, so the totals stay at 1500 and 300
  // while the rates are 0.0.
  EXPECT_NE(out.find("\nVector   Array                 Total   Counts/s  Largest channel\n"
                     "0        spec                   1500        0.0  "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\n1,5      other                   300        0.0  "), std::string::npos) << out;
}

// Reads a few events, then leaves the FIFO to fill up.
void tired_handler(Daq& d) {
  // The count is tested before the read, so an eighth event is never taken out. Once seven are
  // read, later calls of the handler read nothing.
  while (d.acq.events_read < 7 && read_event(d)) {
  }
  end_of_interrupt(d);
}

TEST(Status, LostEventsAreWhatTheFifoDropped) {
  LabDaq t("fifo_depth = 16\n[[source]]\nadc = 0\nburst = 100\npeaks = [{centroid = 9}]\n");
  // Installed directly instead of by loadint, so the flag is set by hand and the status shows
  // "(own routine)" where a handler's name would stand.
  install_handler(t.d, tired_handler, "tired\n");
  t.d.acq.handler_installed = true;
  begin_run_figures(t.d);  // as "a" starts a run (the end of a test's input stops it)
  intstate(t.d, 1);
  // During the run the figure is there already, and the stop leaves it as it was.
  const RunStatus during = collect_status(t.d);
  EXPECT_TRUE(during.running);
  EXPECT_EQ(during.handler, "(own routine)");
  EXPECT_EQ(during.events_read, 7u);
  EXPECT_EQ(during.events_lost, t.lab().card().lost());
  // Of 100 events 7 were read and 16 still sit in the FIFO, which are not lost, so 77 were
  // dropped.
  EXPECT_EQ(during.events_lost, 100u - 7 - 16);
  std::string out = t.run("s\n");
  EXPECT_NE(out.find("WARNING(acq): 77 events lost"), std::string::npos) << out;
  EXPECT_EQ(t.lab().card().lost(), 77u);
  // The 16 events left in the FIFO at the stop must not be added to the loss.
  EXPECT_EQ(collect_status(t.d).events_lost, 77u);
}

TEST(Status, RatesFollowAKnownRateSource) {
  for (double rate : {500.0, 4000.0}) {
    LabDaq t("fifo_depth = 4096\n[[source]]\nadc = 3\nrate = " + std::to_string(rate) +
             "\npeaks = [{centroid = 700, width = 20}]\n");
    t.run("define spec 4096\nvector 3 spec\nloadint adc8\n");
    begin_run_figures(t.d);
    intstate(t.d, 1);
    t.d.platform.wait_ms(3500);
    const RunStatus s = collect_status(t.d);
    ASSERT_TRUE(s.running);
    // The tolerance is a tenth of the rate, so 450 to 550 for a source of 500, because the events
    // come at random. The only source feeds the only routed array, so the array's rate must match
    // the event rate.
    EXPECT_NEAR(s.event_rate, rate, rate * 0.1);
    ASSERT_EQ(s.arrays.size(), 1u);
    EXPECT_NEAR(s.arrays[0].rate, rate, rate * 0.1);
    EXPECT_NEAR(s.live_time, 3.5, 0.05);
    EXPECT_NEAR(s.wall_time, 3.5, 0.05);
    // Holds only while the FIFO never overflows, hence its depth of 4096.
    EXPECT_EQ(s.events_read, t.lab().sent(3));
  }
}

TEST(Status, RatesOfARunStartedAgainAtOnceAreItsOwn) {
  LabDaq t("fifo_depth = 4096\n[[source]]\nadc = 3\nrate = 2000\npeaks = [{centroid = 700, width = 20}]\n");
  t.run("define spec 4096\nvector 3 spec\nloadint adc8\n");
  begin_run_figures(t.d);
  intstate(t.d, 1);
  t.d.platform.wait_ms(2500);
  intstate(t.d, 0);  // s and a with no poll between
  begin_run_figures(t.d);
  intstate(t.d, 1);
  // About 1200 events come in these 600 ms. Divided by the time since the first start, 3.1 s, they
  // would give about 390 per second, far outside the tolerance.
  t.d.platform.wait_ms(600);
  EXPECT_NEAR(collect_status(t.d).event_rate, 2000, 200);
}

TEST(Status, MaskPendingWordsBuffersAndDisk) {
  LabDaq t("[[source]]\nadc = 0\nburst = 5\npeaks = [{centroid = 5}]\n[[request]]\nline = 3\nfrom = 0\n",
           "define spec 100\ndefine ev 50 type 12\nvector 0 spec\nvector 10 ev\nloadint adc8\na\ns\ntag 4\n");
  t.run();
  // Set straight in the state, as the script has no command that would lead to them; run_done is
  // what makes $done pending.
  t.d.files.current_disk = 9999;
  t.d.interp.run_done = true;
  const RunStatus s = collect_status(t.d);
  EXPECT_TRUE(s.mask);
  EXPECT_EQ(s.pending_event_words, (std::vector<std::string>{"$done", "$int3"}));
  ASSERT_EQ(s.buffers.size(), 1u);
  EXPECT_EQ(s.buffers[0].name, "ev");
  EXPECT_EQ(s.buffers[0].words, 5u);
  // An event buffer defined with 50 words has room for 49, so 5 words show as 10 %.
  EXPECT_EQ(s.buffers[0].capacity, 49u);
  EXPECT_EQ(s.disk, 9999);
  EXPECT_EQ(s.tag, 4);
  std::string screen = format_status(s);
  EXPECT_NE(screen.find("Mask     1 (event scripts wait for &unmask); event words pending: $done $int3\n"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("         ev                   5 of     49 words ( 10 %)\n"), std::string::npos) << screen;
  // Walks the screen newline by newline; a line may fill 80 columns but not pass them.
  for (size_t from = 0, nl; (nl = screen.find('\n', from)) != std::string::npos; from = nl + 1)
    EXPECT_LE(nl - from, 80u) << screen.substr(from, nl - from);
}

TEST(Status, OptionsAndTheScreenWithoutATerminal) {
  TestDaq t("status quickly\nstatus live\n");
  std::string out = t.run();
  EXPECT_NE(out.find("\nERROR(status): Bad option 'quickly'\n"), std::string::npos) << out;
  // Read after both commands, so this is the code of "status live"; the refused option shows only
  // in the output.
  EXPECT_EQ(t.d.interp.retcode, 0);  // "live" off a terminal writes the screen once
  EXPECT_NE(out.find("Run      OFF, no handler installed\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nNo vector is routed to an array.\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace daq::test
