// Runs end to end: the laboratory's events through the FIFO, the installed handler and the
// routing into arrays; installation, start, stop, the run clock and the event words.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "acq/acq.h"
#include "acq/event_ports.h"
#include "acq/handlers.h"
#include "lang/waits.h"
#include "platform/spectrum_table.h"
#include "tests/acq/acq_fixture.h"

namespace daq::test {
namespace {

// Sums in 64 bits, because the channels are 16-bit counters and their total can pass what one
// channel can hold.
uint64_t total(const ArrayDescriptor& a) {
  uint64_t n = 0;
  for (int32_t i = 0; i < a.length; ++i) n += a.data[i];
  return n;
}

// The first burst is over fifteen times the 64-word FIFO, so a run that loses nothing shows that
// the handler drains the card while the source is still sending.
const char* kBurstLab = R"(
seed = 3
fifo_depth = 64
[[source]]
adc = 0
burst = 1000
background = 0.5
peaks = [ { centroid = 1200, width = 40, weight = 1 }, { centroid = 3000, width = 5, weight = 0.3 } ]
[[source]]
adc = 1
burst = 250
peaks = [ { centroid = 100, width = 3 } ]
)";

TEST(Run, BurstIsCountedExactlyThroughTheWholePath) {
  // Only vectors 0 and 10 are mapped. ADC 1's 250 events are therefore sent and read but reach
  // neither array, which is why the spectrum must hold exactly 1000 and not 1250. Vector 10
  // records ADC 0's event words.
  LabDaq t(kBurstLab, "define spec 4096\ndefine ev 2000 type 10\nvector 0 spec\nvector 10 ev\nloadint adc8\na\ns\n");
  t.run();
  const ArrayDescriptor& spec = t.d.store.array_table[0];
  EXPECT_EQ(t.lab().sent(0), 1000u);
  EXPECT_EQ(t.lab().sent(1), 250u);
  EXPECT_EQ(total(spec), 1000u);
  // Element 0 of an event array is its fill count. The 2000-element buffer has room for all 1000
  // words, so no save empties it before this check.
  EXPECT_EQ(t.d.store.array_table[1].data[0], 1000);  // every counted word appended
  EXPECT_EQ(t.lab().card().lost(), 0u);
  EXPECT_FALSE(t.d.acq.acquiring);
  // A second run gets no second burst.
  t.run("a\ns\n");
  EXPECT_EQ(total(spec), 1000u);
}

TEST(Run, SameSeedSameSpectrumOtherSeedAnother) {
  // Each call builds its own program and laboratory, so nothing but the seed can make two spectra
  // differ.
  auto spectrum = [](const std::string& lab) {
    LabDaq t(lab, "define spec 4096\nvector 0 spec\nloadint adc8\na\ns\n");
    t.run();
    const ArrayDescriptor& a = t.d.store.array_table[0];
    // The channels are copied out because the descriptor belongs to t, which is destroyed on
    // return.
    return std::vector<uint16_t>(a.data, a.data + a.length);
  };
  std::string other = kBurstLab;
  // The 8 is the length of "seed = 3". If that text in kBurstLab is reworded, find returns npos
  // and replace throws.
  other.replace(other.find("seed = 3"), 8, "seed = 4");
  EXPECT_EQ(spectrum(kBurstLab), spectrum(kBurstLab));
  EXPECT_NE(spectrum(kBurstLab), spectrum(other));
}

// The group starts at ADC 2 and has two members, so they land on ADC 2 and 3. Each member gives
// one event per group, hence 20000 counts in both s2 and s3.
TEST(Run, SourcesAndGroupsDrawTheirSpectra) {
  // Three lines over a background on ADC 0, and groups whose second member has one line.
  LabDaq t(R"(
seed = 12
fifo_depth = 512
[[source]]
adc = 0
burst = 60000
background = 0.3
peaks = [ { centroid = 820, width = 12, weight = 1 }, { centroid = 1450.5, width = 18, weight = 0.6 },
          { centroid = 2630, width = 25, weight = 0.25 } ]
[[group]]
first_adc = 2
burst = 20000
members = [ { background = 1 }, { peaks = [ { centroid = 3100, width = 40 } ] } ]
)",
           "define s0 4096\ndefine s2 4096\ndefine s3 4096\nvector 0 s0\nvector 2 s2\nvector 3 s3\nloadint adc8\na\ns\n");
  t.run();
  const ArrayDescriptor* spectra = t.d.store.array_table;
  // The counts in channels from .. to and their mean: within five standard deviations of what
  // the spectrum gives.
  auto expect_counts = [](const ArrayDescriptor& a, const Spectrum& s, double events, int from, int to) {
    // The expected shape comes from the same probability table code the platform offers, so this
    // checks drawing and routing against the table, not the table itself.
    const std::vector<double> p = SpectrumTable::probabilities(s);
    double expected = 0, got = 0, mean = 0, expected_mean = 0;
    for (int k = from; k <= to; ++k) {
      expected += events * p[k];
      expected_mean += events * p[k] * k;
      got += a.data[k];
      mean += a.data[k] * static_cast<double>(k);
    }
    double variance = 0;
    // This sum is weighted by expected counts and not yet divided by them. The standard deviation
    // of the window's mean is sqrt(variance / expected) / sqrt(expected), which reduces to the
    // sqrt(variance) / expected used below.
    for (int k = from; k <= to; ++k) variance += events * p[k] * (k - expected_mean / expected) * (k - expected_mean / expected);
    // Counts in a window scatter by about the square root of their expectation: where 10000 are
    // expected, the allowance is 5 * 100 = 500. An empty window also fails the next check, since
    // mean / got is then NaN.
    EXPECT_NEAR(got, expected, 5 * std::sqrt(expected)) << from << "-" << to;
    EXPECT_NEAR(mean / got, expected_mean / expected, 5 * std::sqrt(variance) / expected) << from << "-" << to;
  };
  // Repeats the peaks and background of ADC 0 in the laboratory text above; the two must be
  // changed together.
  const Spectrum lines = {{{820, 12, 1}, {1450.5, 18, 0.6}, {2630, 25, 0.25}}, 0.3};
  expect_counts(spectra[0], lines, 60000, 770, 870);
  expect_counts(spectra[0], lines, 60000, 1380, 1520);
  expect_counts(spectra[0], lines, 60000, 2530, 2730);
  expect_counts(spectra[0], lines, 60000, 0, 700);  // background alone
  expect_counts(spectra[1], {{}, 1}, 20000, 0, 2047);
  expect_counts(spectra[2], {{{3100, 40, 1}}, 0}, 20000, 3000, 3200);
  // Windows are compared statistically, but the totals are exact: a burst has a fixed number of
  // events, and none may be lost or counted twice.
  EXPECT_EQ(total(spectra[0]), 60000u);
  EXPECT_EQ(total(spectra[1]), 20000u);
  EXPECT_EQ(total(spectra[2]), 20000u);
}

TEST(Run, RateSourceCountsWhileTheClockRuns) {
  LabDaq t("[[source]]\nadc = 2\nrate = 10000\npeaks = [{centroid = 500, width = 10}]\n",
           "define spec 4096\nvector 2 spec\nloadint adc8\n");
  t.run();  // (the end of the input stops any run: tests start and stop directly)
  intstate(t.d, 1);
  EXPECT_EQ(total(t.d.store.array_table[0]), 0u);  // the manual clock has not moved
  // 10000 events per second over 0.1 s gives about 1000, so the bounds below allow 20 percent
  // either way. The comparison with sent() is exact.
  t.d.platform.wait_ms(100);
  uint64_t counted = total(t.d.store.array_table[0]);
  EXPECT_GT(counted, 800u);
  EXPECT_LT(counted, 1200u);
  EXPECT_EQ(counted, t.lab().sent(2));
  intstate(t.d, 0);
  t.d.platform.wait_ms(100);
  EXPECT_EQ(total(t.d.store.array_table[0]), t.lab().sent(2));  // nothing while stopped
}

TEST(Run, StartEmptiesTheFifoAndEndsTheInterrupt) {
  LabDaq t("", "define spec 4096\nvector 0 spec\nloadint adc8\n");
  t.run();
  // These words are on the card before the start. They must be thrown away, not counted as events
  // of the new run.
  t.lab().card().push(0, 5);
  t.lab().card().push(0, 6);
  uint64_t eoi = t.d.acq.pic.eoi_count();
  intstate(t.d, 1);
  EXPECT_TRUE(t.lab().card().empty());
  EXPECT_EQ(total(t.d.store.array_table[0]), 0u);
  // Exactly one end of interrupt is expected from the start, so that an interrupt left pending by
  // the old words cannot block the next one.
  EXPECT_EQ(t.d.acq.pic.eoi_count(), eoi + 1);
  EXPECT_FALSE(t.d.acq.pic.masked(5));
  intstate(t.d, 0);
  EXPECT_TRUE(t.d.acq.pic.masked(5));
}

TEST(Run, RunClockAddsEachSegmentOnce) {
  TestDaq t("loadint adc8\n");
  t.run();
  intstate(t.d, 1);
  t.d.platform.clock.advance(2.0);
  intstate(t.d, 0);
  // The second stop has no open segment to close, so the 2.0 s must not be added again.
  intstate(t.d, 0);
  EXPECT_NEAR(t.d.acq.run_time, 2.0, 1e-9);
  intstate(t.d, 1);
  t.d.platform.clock.advance(1.0);
  intstate(t.d, 1);  // a new start: the time since the first is not added
  t.d.platform.clock.advance(0.5);
  t.d.acq.run_time = 0;  // cleartime while running
  // Only the 0.5 s since the second start remain. Had that start kept the first one's origin, the
  // stop would add 1.5.
  intstate(t.d, 0);
  EXPECT_NEAR(t.d.acq.run_time, 0.5, 1e-9);
  EXPECT_NEAR(t.d.acq.run_start, t.d.acq.run_start_copy, 1e-12);
}

TEST(Run, LoadintRefusals) {
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"loadint 5", "\nERROR(loadint): Need name of interrupt to load.\n\n ( adc8, pxr1,"},
      {"loadint", "\nERROR(loadint): Need name of interrupt to load.\n"},
      {"loadint ADC8", "\n ERROR(loadint) Interrupt ADC8 not known.\n ( adc8, pxr1, pxr2, test,"},
  };
  for (const Case& c : cases) {
    TestDaq t(std::string(c.line) + "\n");
    std::string out = t.run();
    EXPECT_NE(out.find(c.message), std::string::npos) << c.line << out;
    EXPECT_EQ(t.d.interp.retcode, 1) << c.line;
    EXPECT_FALSE(t.d.acq.handler_installed);
    EXPECT_STREQ(t.d.acq.handler_description, "*** No Interrupt Installed ***\n");
  }
  // Words after the handler's name are ignored.
  TestDaq t("loadint adc8 extra\n");
  t.run();
  EXPECT_EQ(t.d.interp.retcode, 0);
  EXPECT_STREQ(t.d.acq.handler_description, "8 ADC (vector 0 - 7 and event vectors 10 - 17)\n");
}

TEST(Run, HandlersWithoutABodyAreRefusedNotInstalled) {
  for (const HandlerInfo& h : handler_table()) {
    // Entries with a null function are the ones to refuse, so the loop adapts when a handler gains
    // a body. The table size below is fixed and must be updated when an entry is added.
    if (h.fn) continue;
    TestDaq t(std::string("loadint ") + h.name + "\n");
    std::string out = t.run();
    EXPECT_NE(out.find(std::string("Interrupt ") + h.name + " is not built into this program yet."), std::string::npos);
    EXPECT_EQ(t.d.interp.retcode, 1);
    EXPECT_FALSE(t.d.acq.handler_installed);
  }
  EXPECT_EQ(handler_table().size(), 17u);
}

TEST(Run, StartPromptAsksTheConsoleUntilAHandlerIsNamed) {
  // The start takes "bogus" and "adc8" as answers to its prompt, so neither reaches the command
  // interpreter.
  TestDaq t("a\nbogus\nadc8\ns\n");
  std::string out = t.run();
  EXPECT_NE(out.find("\nEnter Interrupt Name\n adc8\n pxr1\n"), std::string::npos);
  EXPECT_NE(out.find("\n ERROR(intstate) Interrupt bogus not known.\n\nEnter Interrupt Name"), std::string::npos);
  // This text is shorter than the one loadint gives for the same handler, which also names the
  // event vectors.
  EXPECT_STREQ(t.d.acq.handler_description, "8 ADC (vector 0 - 7)\n");
  EXPECT_TRUE(t.d.acq.handler_installed);
}

TEST(Run, StartPromptAtTheEndOfInputEndsCleanly) {
  TestDaq t("a\n");
  std::string out = t.run();  // returns: the program does not loop on the prompt
  EXPECT_NE(out.find("End of input: no interrupt installed"), std::string::npos);
  EXPECT_FALSE(t.d.acq.acquiring);
  EXPECT_FALSE(t.d.acq.handler_installed);
}

TEST(Run, GeneratedInterruptRunsTheRoutineInItsVector) {
  LabDaq t("", "define spec 4096\nvector 3 spec\nloadint adc8\n");
  t.run();
  EXPECT_FALSE(generate_interrupt(t.d, 0x21));
  // Set directly instead of through intstate, because a start would empty the FIFO and unmask the
  // line. Vector 13 is IRQ 5 on a PC, 8 + 5, the line checked in the mask test above.
  t.d.acq.acquiring = true;
  t.lab().card().push(3, 17);
  EXPECT_TRUE(generate_interrupt(t.d, 13));
  EXPECT_EQ(t.d.store.array_table[0].data[17], 1);
  t.d.acq.acquiring = false;
}

TEST(Run, SettingsCommands) {
  // T0 is 16 bits wide, so 70000 becomes 70000 - 65536 = 4464. The preset is stored unsigned but
  // shown signed: -5 is held as 0xFFFFFFFB.
  TestDaq t("runfor\nrunfor 100\nt0 word\nt0 70000\nflags 0x100\nrunfor -5\n");
  std::string out = t.run();
  EXPECT_NE(out.find("\nrunfor = 0\nDAQ> \nrunfor = 100\nDAQ> \nT0 = 4095\nDAQ> \nT0 = 4464\nDAQ> \nflags = 256"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\nrunfor = -5"), std::string::npos);
  EXPECT_EQ(t.d.acq.runfor, 0xFFFFFFFBu);
}

TEST(Run, SettingsTakeTheirValuesModuloTheirWidth) {
  const std::pair<const char*, const char*> cases[] = {
      {"runfor 3000000000", "\nrunfor = -1294967296"}, {"runfor 4294967297", "\nrunfor = 1"},
      {"runfor 99999999999999999999999", "\nrunfor = -159383553"}, {"runfor -4294967297", "\nrunfor = -1"},
      {"t0 4294967298", "\nT0 = 2"},        {"t0 -1", "\nT0 = 65535"},
      {"flags 65537", "\nflags = 1"},       {"flags 0x1234567", "\nflags = 17767"},
  };
  for (const auto& [line, shown] : cases) {
    TestDaq t(std::string(line) + "\n");
    EXPECT_EQ(t.run(), std::string(shown) + "\nDAQ> ") << line;
  }
}

TEST(Run, RuntimeReadsItsNumberFromTheConsole) {
  TestDaq t("runtime\n60\nruntime\nnot a number\n");
  std::string out = t.run();
  EXPECT_NE(out.find("\nCurrent analyze preset time is 0 seconds.\n\nEnter new value. "), std::string::npos);
  EXPECT_NE(out.find("\nCurrent analyze preset time is 60 seconds."), std::string::npos);
  // The second answer is no number and leaves the 60 in place.
  EXPECT_EQ(t.d.acq.analyze_preset, 60.0);
}

// Runs the event words in a folder holding the event scripts.
struct EventScripts : ::testing::Test {
  // Taken when the fixture is constructed, before SetUp changes the folder.
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::path dir;
  void SetUp() override {
    // Must be a writable array: mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/acq_events_XXXXXX";
    dir = mkdtemp(tmpl);
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    // Leaves the folder before deleting it, so later tests do not run from a directory that is
    // gone.
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
  }
  // The temporary stream closes at the end of the statement, so the script is complete on disk
  // before a run opens it.
  void script(const char* name, const char* text) { std::ofstream(dir / name) << text; }
};

// Empties the FIFO, then stops the run from inside the interrupt and sets run_done, the flag that
// makes the interpreter run $done.daq.
void stopping_handler(Daq& d) {
  if (!d.acq.acquiring) return;
  while (read_event(d)) {
  }
  intstate(d, 0);
  d.interp.run_done = true;
  end_of_interrupt(d);
}

TEST_F(EventScripts, DoneRunsAfterAHandlerStopsTheRun) {
  script("$done.daq", "t0 77\n");
  LabDaq t("[[events]]\nwords = [[0, 1]]\n", "a\nrem\n");
  install_handler(t.d, stopping_handler, "stops\n");
  // Marked by hand, since install_handler is called directly here; a start without an installed
  // handler would prompt for a name.
  t.d.acq.handler_installed = true;
  t.d.interp.mask = false;
  std::string out = t.run();
  EXPECT_EQ(t.d.acq.t0, 77);
  EXPECT_FALSE(t.d.interp.run_done);
  EXPECT_TRUE(t.d.interp.mask);
  EXPECT_NE(out.find("daq>($done.daq)"), std::string::npos);
}

TEST_F(EventScripts, RequestLineRunsItsScriptWhenUnmasked) {
  script("$int3.daq", "flags 33\n");
  script("$int4.daq", "flags 44\n");
  LabDaq t("[[request]]\nline = 3\nfrom = 0\n", "rem\n");
  t.run();
  EXPECT_EQ(t.d.acq.flags, 0);  // masked: nothing is dispatched
  t.d.interp.mask = false;
  t.run("rem\n");
  EXPECT_EQ(t.d.acq.flags, 33);
  t.lab().bus().force_request(1, true);
  t.lab().bus().force_request(4, true);
  t.d.interp.mask = false;
  t.run("rem\n");
  EXPECT_EQ(t.d.acq.flags, 44);
}

TEST(Run, WordsThatAreNoCommandsAreRefusedWhileARunIsInProgress) {
  TestDaq t("loadint adc8\na\nnosuchscript arg\nt0 5\ns\n");
  std::string out = t.run();
  EXPECT_NE(out.find("\nERROR(command): Acquisition in progress."), std::string::npos);
  EXPECT_EQ(t.d.acq.t0, 5);  // built-in commands still run
}

TEST_F(EventScripts, FullEventBufferIsFlushedWithTheRunStoppedAroundIt) {
  std::filesystem::create_directories("data/evt0000");
  // Of the 4 elements one is the fill count, leaving room for 3 words, so the burst of 10 fills
  // the buffer during the start itself.
  LabDaq t("[[source]]\nadc = 0\nburst = 10\npeaks = [{centroid = 5}]\n",
           "define spec 100\ndefine ev 4 type 10\nvector 0 spec\nvector 10 ev\nloadint adc8\n");
  t.run();
  intstate(t.d, 1);
  EXPECT_TRUE(t.d.interp.event_buffer_full);
  const double run_time = t.d.acq.run_time;
  t.d.platform.clock.advance(1.0);
  // The save happens here, in the idle poll, not in the handler. run_time grows only when a stop
  // closes a segment, so the added second proves the stop, and acquiring proves the restart.
  idle_poll(t.d);
  EXPECT_FALSE(t.d.interp.event_buffer_full);
  EXPECT_TRUE(t.d.acq.acquiring);
  EXPECT_NEAR(t.d.acq.run_time, run_time + 1.0, 1e-9);  // the stop around the save closed a segment
  intstate(t.d, 0);
}

TEST_F(EventScripts, StartPromptInAScriptReadsTheConsole) {
  // If the prompt read from the script, it would swallow "t0 9" as a handler name and T0 would not
  // become 9.
  script("go.daq", "a\nt0 9\n");
  TestDaq t("go\nadc8\n");
  t.run();
  EXPECT_STREQ(t.d.acq.handler_description, "8 ADC (vector 0 - 7)\n");
  EXPECT_EQ(t.d.acq.t0, 9);  // the script went on after the prompt
}

// Acknowledges the interrupt without reading the card, so the FIFO stays full.
void idle_handler(Daq& d) { end_of_interrupt(d); }

TEST(Run, EventsLostToAFullFifoAreReportedAtTheStop) {
  // The FIFO keeps the first 10 of 100 events, and the other 90 are lost. The stop reports them
  // but leaves the 10 words on the card.
  LabDaq t("fifo_depth = 10\n[[source]]\nadc = 0\nburst = 100\npeaks = [{centroid = 9}]\n", "a\ns\n");
  install_handler(t.d, idle_handler, "drains nothing\n");
  t.d.acq.handler_installed = true;
  std::string out = t.run();
  EXPECT_NE(out.find("\nWARNING(acq): 90 events lost, the event FIFO was full.\n"), std::string::npos) << out;
  EXPECT_EQ(t.lab().card().size(), 10u);
}

}  // namespace
}  // namespace daq::test
