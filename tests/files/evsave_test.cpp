// The event-file save: numbered files, the auxiliary arrays, clearing, and stopping at the
// first failure with everything not yet written kept.
#include <gtest/gtest.h>

#include "files/files.h"
#include "files/files_fixture.h"
#include "lang/waits.h"
#include "tests/acq/acq_fixture.h"

namespace daq::test {
namespace {

using EvsaveTest = FilesTest;

// The name must be one that the test's setup script has already defined, since the result of
// find_array indexes the table directly.
ArrayDescriptor& array(TestDaq& t, const char* name) { return t.d.store.array_table[find_array(t.d.store, name)]; }

// What the system has written so far (evsave called directly leaves it in the stream's buffer).
std::string output(TestDaq& t) {
  std::fflush(t.d.console_out());
  return t.d.platform.console.captured();
}

// Fills an event buffer as the acquisition's append_event does: count in word 0, words after.
void append(ArrayDescriptor& a, std::initializer_list<uint16_t> words) {
  // The count is raised first and then used as the index, so the first word of an empty buffer
  // lands in data[1]. Nothing compares it with the length: a caller may append at most length - 1
  // words, 7 for a buffer of 8.
  for (uint16_t w : words) a.data[++a.data[0]] = w;
}

// The type of an event buffer doubles as its file number: type 10 gives the ending .010, and each
// successful save raises it by one. The auxiliary arrays are written under the event buffer's
// number, not their own type, so scal of type 7 also becomes scal.010.
TEST_F(EvsaveTest, AnEventBufferGoesToItsNumberedFileAndIsCleared) {
  TestDaq t("disk 2\ndefine ev 8 type 10\ndefine scal 3 type 7\ndefine aux 2 type 6\ndefine hits 2 type 9\n");
  fix_time(t);
  t.run();
  append(array(t, "ev"), {0x1005, 0x3123, 0x2000});
  for (const char* n : {"scal", "aux", "hits"}) array(t, n).data[1] = 42;
  t.d.platform.console.clear_captured();
  EXPECT_EQ(evsave(t.d), 0);
  // The body is the count and then the words in decimal: 0x1005 is 4101, 0x3123 is 12579 and
  // 0x2000 is 8192. The second header field is the array's type.
  EXPECT_EQ(read_file("data/evt0002/ev.010"),
            " 0000002 0000010 0000000 0000003 1231114 0221320\n00000003000041010001257900008192");
  EXPECT_EQ(output(t), "\nDEBUG(save) File data/evt0002/ev.010 contains data from adc 3");
  // For an auxiliary array the header gives the length less one, 3 - 1 = 2, and all three channels
  // follow.
  EXPECT_EQ(read_file("data/evt0002/scal.010"), " 0000002 0000007 0000000 0000002 1231114 0221320\n000000000000004200000000");
  EXPECT_TRUE(exists("data/evt0002/aux.010"));
  ArrayDescriptor& ev = array(t, "ev");
  EXPECT_EQ(ev.type, 11);
  // The count in word 0 is cleared along with the words, so the next append starts again at
  // data[1].
  EXPECT_TRUE(std::all_of(ev.data, ev.data + 8, [](uint16_t w) { return w == 0; }));
  EXPECT_EQ(array(t, "scal").data[1], 42);  // type 7 keeps its channels
  EXPECT_EQ(array(t, "aux").data[1], 0);    // type 6 is cleared
  EXPECT_EQ(array(t, "hits").data[1], 0);   // type 9 is cleared
  EXPECT_EQ(read_file("data/dsk0002/daq.log"),
            "\nSaving ev as file data/evt0002/ev.010.\nDEBUG(save) time 22:13:20"
            "\nDEBUG(save) File data/evt0002/ev.010 contains data from adc 3"
            "\nSaving scal as file data/evt0002/scal.010.\nDEBUG(save) time 22:13:20"
            "\nSaving aux as file data/evt0002/aux.010.\nDEBUG(save) time 22:13:20");
  // An empty buffer is still saved and still uses up a number: the type is now 11, so this call
  // writes the .011 files and adds the warning.
  EXPECT_EQ(evsave(t.d), 0);
  EXPECT_NE(output(t).find("WARNING, file data/evt0002/ev.011 contains all 0's"), std::string::npos);
  EXPECT_TRUE(exists("data/evt0002/scal.011"));
}

// With verbose on, the "Saving ..." and time lines, which the test above finds only in the log,
// appear on the console too.
TEST_F(EvsaveTest, VerboseTracesHexWordsAndTheSaveStarCommand) {
  TestDaq t("disk 1\ndefine ev 12 type 998\nverbose 1\n");
  t.run();
  t.d.acq.flags = 0x100;  // hexadecimal event files
  // These 11 words fill a buffer of 12. The count takes the first of the ten places on a line, so
  // nine words follow 000b and the last two, 0009 and 000a, go to the second line.
  append(array(t, "ev"), {0x1abc, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  t.d.platform.console.clear_captured();
  std::string out = t.run("save *\n");
  EXPECT_NE(out.find("\nSaving all event files...\n\nSaving ev as file data/evt0001/ev.998.\nDEBUG(save) time "),
            std::string::npos)
      << out;
  std::string file = read_file("data/evt0001/ev.998");
  EXPECT_EQ(file.substr(file.find('\n') + 1), "000b1abc00010002000300040005000600070008\n0009000a");
  EXPECT_EQ(array(t, "ev").type, 999);
}

// The figures sort the words by their low 12 bits. 0x1000 has none set and makes the first figure;
// 0x0001, 0x2004 and the two 0x0800 have a single bit and count under bits 0, 2 and 11 of the
// twelve; 0x0003 has two bits and makes the last figure.
TEST_F(EvsaveTest, RouteStatisticsOfEvRoute) {
  TestDaq t("disk 0\ndefine ev_route 10 type 10\n");
  t.run();
  append(array(t, "ev_route"), {0x1000, 0x0001, 0x0800, 0x0800, 0x0003, 0x2004});
  t.d.platform.console.clear_captured();
  evsave(t.d);
  EXPECT_EQ(output(t),
            "\nDEBUG(save) ev_route \n000001\n000001:000000:000001:000000:000000:000000\n"
            "000000:000000:000000:000000:000000:000002\n000001");
  // An empty route buffer gives the counts and the warning.
  t.d.platform.console.clear_captured();
  // The first save emptied the buffer and moved its type to 11, hence ev_route.011 in the warning.
  evsave(t.d);
  EXPECT_EQ(output(t),
            "\nDEBUG(save) ev_route \n000000\n000000:000000:000000:000000:000000:000000\n"
            "000000:000000:000000:000000:000000:000000\n000000"
            "\nDEBUG(save) WARNING, file data/evt0000/ev_route.011 contains all 0's");
}

TEST_F(EvsaveTest, NothingButTypeNineWithoutEventBuffers) {
  TestDaq t("disk 0\ndefine scal 3 type 7\ndefine hits 2 type 9\n");
  t.run();
  array(t, "hits").data[0] = 5;
  EXPECT_EQ(evsave(t.d), 0);
  // is_empty throws if the folder does not exist, so this also shows that the setup's disk command
  // made it.
  EXPECT_TRUE(std::filesystem::is_empty("data/evt0000"));
  EXPECT_EQ(array(t, "hits").data[0], 0);
}

// The failing buffer ev is defined first, so that later and hits show whether anything after the
// failure was still written or cleared.
TEST_F(EvsaveTest, AFailureStopsAtOnceAndKeepsTheBuffers) {
  struct Case {
    const char* setup;
    int result;
    const char* message;
  } cases[] = {
      {"existing", 3, "\nERROR(evsave): File data/evt0002/ev.010 already exists.\n"},
      {"type", 3, "\nERROR(evsave): Type > 999.\n"},
      {"no directory", 4, "\nERROR(evsave): Cannot open data/evt0002/ev.010\n             Possible read/only file or bad "
                          "path\n             Error 2 (No such file or directory)\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all("data");
    std::filesystem::create_directory("data");
    TestDaq t("disk 2\ndefine ev 8 type 10\ndefine later 4 type 11\ndefine hits 2 type 9\n");
    t.run();
    // The obstacles are put in place only after the setup has run, because its disk command makes
    // the folders and its define gives ev its type.
    std::string setup = c.setup;
    if (setup == "existing") write_file("data/evt0002/ev.010", "kept");
    if (setup == "type") array(t, "ev").type = 1000;
    if (setup == "no directory") std::filesystem::remove_all("data/evt0002");
    append(array(t, "ev"), {0x1001});
    append(array(t, "later"), {0x1002});
    array(t, "hits").data[0] = 5;
    t.d.platform.console.clear_captured();
    EXPECT_EQ(evsave(t.d), c.result) << c.setup;
    // The whole output is compared, so a message about the buffer after the failed one would fail
    // the test as well.
    EXPECT_EQ(output(t), c.message) << c.setup;
    EXPECT_EQ(array(t, "ev").data[1], 0x1001) << c.setup;
    EXPECT_EQ(array(t, "later").data[1], 0x1002) << c.setup;
    EXPECT_EQ(array(t, "later").type, 11) << c.setup;
    EXPECT_EQ(array(t, "hits").data[0], 5) << c.setup;
    if (setup == "existing") {
      EXPECT_EQ(read_file("data/evt0002/ev.010"), "kept");
    }
  }
}

// A buffer of 4 holds its count and at most 3 words, so the header gives 3 although word 0 claims
// 500.
TEST_F(EvsaveTest, ACountBeyondTheBufferIsCutToItsLength) {
  TestDaq t("disk 0\ndefine ev 4 type 10\n");
  t.run();
  array(t, "ev").data[0] = 500;
  EXPECT_EQ(evsave(t.d), 0);
  std::string file = read_file("data/evt0000/ev.010");
  // 32 characters cover the first four header fields, each a space and seven digits. The date and
  // time after them are left out because this test does not fix the clock.
  EXPECT_EQ(file.substr(0, 32), " 0000000 0000010 0000000 0000003");
  EXPECT_EQ(file.substr(file.find('\n') + 1), "00000500000000000000000000000000");
}

TEST_F(EvsaveTest, TheIdlePollSavesAFullBuffer) {
  TestDaq t("disk 0\ndefine ev 4 type 10\n");
  t.run();
  append(array(t, "ev"), {0x1001, 0x1002, 0x1003});
  // Filling the array by hand does not raise the flag, so the test sets it itself; idle_poll must
  // save and then lower it.
  t.d.interp.event_buffer_full = true;
  idle_poll(t.d);
  EXPECT_FALSE(t.d.interp.event_buffer_full);
  EXPECT_TRUE(exists("data/evt0000/ev.010"));
  EXPECT_EQ(array(t, "ev").data[0], 0);
}

// A laboratory that sends a burst of 10 ADC 0 events at the first start, into a spectrum and
// an event buffer of 3 words.
const char* kBurstLab = "[[source]]\nadc = 0\nburst = 10\npeaks = [{centroid = 5}]\n";
const char* kBurstSetup = "disk 0\ndefine spec 100\ndefine ev 4 type 10\nvector 0 spec\nvector 10 ev\nloadint adc8\n";

TEST_F(EvsaveTest, WordsThatFindTheBufferFullAreCountedAndReportedByS) {
  LabDaq t(kBurstLab, kBurstSetup);
  t.run();
  std::string out = t.run("a\ns\n");
  // 3 words fit; the buffer is saved at the next poll, the 7 others were not recorded.
  EXPECT_TRUE(exists("data/evt0000/ev.010"));
  // The counters are indexed like the array table. Of the burst of 10, 3 words fit and 10 - 3 = 7
  // are counted.
  EXPECT_EQ(t.d.acq.words_not_recorded[find_array(t.d.store, "ev")], 7u);
  EXPECT_NE(out.find("\n7 event words not recorded: event buffer full.\n"), std::string::npos) << out;
  // A new run counts afresh; nothing lost, nothing said.
  t.d.platform.console.clear_captured();
  out = t.run("a\ns\n");
  EXPECT_EQ(t.d.acq.words_not_recorded[find_array(t.d.store, "ev")], 0u);
  EXPECT_EQ(out.find("not recorded"), std::string::npos) << out;
}

TEST_F(EvsaveTest, AFailedSaveStopsTheRunOnceAndTheNextStartSavesFirst) {
  // A burst at every start: a run started again would fill the buffer and fail again.
  LabDaq t(std::string(kBurstLab) + "every_start = true\n", kBurstSetup);
  t.run();
  std::filesystem::remove_all("data/evt0000");  // the event files cannot be made
  t.d.platform.console.clear_captured();
  // The rem lines keep the interpreter busy after the failed save, giving the message a chance to
  // repeat.
  std::string out = t.run("a\nrem\nrem\nrem\n");
  const char* stopped =
      "\nERROR(evsave): Run stopped: event buffer ev could not be saved as data/evt0000/ev.010: No such file or "
      "directory. Its events stay in memory; the next start saves them first.\n";
  EXPECT_NE(out.find(stopped), std::string::npos) << out;
  EXPECT_EQ(out.find(stopped), out.rfind(stopped)) << out;  // once, not at every poll
  EXPECT_NE(read_file("data/dsk0000/daq.log").find(stopped), std::string::npos);
  ArrayDescriptor& ev = array(t, "ev");
  // Count and type are untouched, so the retry writes the same three words under the same number,
  // .010.
  EXPECT_EQ(ev.data[0], 3);
  EXPECT_EQ(ev.type, 10);

  t.d.platform.console.clear_captured();
  const double run_start = t.d.acq.run_start, run_begun = t.d.acq.run_begun;
  const uint64_t events_read = t.d.acq.events_read;
  // Without this check, the later comparison of events_read could pass as 0 against 0.
  EXPECT_GT(events_read, 0u);
  // The clock must move, or a run wrongly started here could have the same start time and go
  // unnoticed.
  t.d.platform.clock.advance(1.0);
  out = t.run("a\n");
  EXPECT_EQ(out,
            "\nERROR(evsave): Cannot open data/evt0000/ev.010\n             Possible read/only file or bad path\n"
            "             Error 2 (No such file or directory)\n"
            "\nERROR(a): No run started: event buffer ev still cannot be saved as data/evt0000/ev.010: No such file "
            "or directory.\n\nDAQ> ");
  // A refused start must leave the stopped run's figures alone, so they may be reset only once the
  // pending save has succeeded.
  EXPECT_EQ(t.d.acq.run_start, run_start);
  EXPECT_EQ(t.d.acq.words_not_recorded[find_array(t.d.store, "ev")], 7u);  // still the stopped run's
  EXPECT_EQ(t.d.acq.events_read, events_read);  // the status screen's figures too
  EXPECT_EQ(t.d.acq.run_begun, run_begun);

  std::filesystem::create_directory("data/evt0000");
  t.d.platform.clock.advance(1.0);
  t.run("a\n");
  EXPECT_NE(t.d.acq.run_start, run_start);  // saved first, then started
  EXPECT_TRUE(exists("data/evt0000/ev.010"));
  // One step from 10 to 11 means that a single save has succeeded, the one of the events kept from
  // the stopped run.
  EXPECT_EQ(ev.type, 11);
}

}  // namespace
}  // namespace daq::test
