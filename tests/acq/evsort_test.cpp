// evsort: recorded runs sorted again. The differential cases run a laboratory, record its
// event vectors into one buffer (files written during the run and by "save *"), clear the
// spectra and sort the files: no channel above its live count, and the totals short by
// exactly what the run could not record. Then the files' faults, the refusals and the state
// the sort leaves alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>

#include "acq/acq.h"
#include "acq/acq_fixture.h"
#include "files/files_fixture.h"
#include "platform/poller.h"
#include "store/array_table.h"

namespace daq::test {
namespace {

class EvsortTest : public FilesTest {};

std::vector<uint16_t> channels(TestDaq& t, const std::string& name) {
  const ArrayDescriptor& a = t.d.store.array_table[find_array(t.d.store, name.c_str())];
  return std::vector<uint16_t>(a.data, a.data + a.length);
}

uint64_t sum(const std::vector<uint16_t>& v) { return std::accumulate(v.begin(), v.end(), uint64_t{0}); }

struct Differential {
  const char* handler;
  const char* lab;  // the sources (every one a burst at every start)
  std::vector<int> records;     // the vectors it records, all into "ev"
  std::vector<int> spectra;     // the vectors it counts into, one array each
  std::vector<int> per_group;   // the arrays that take exactly one count per recorded group
  int record_length;            // words per record (1: single words)
  const char* setup = "";
};

// Groups whose members have their values spread over the ADC range.
const char* kPairs =
    "fifo_depth = 100000\n[[group]]\nburst = 700\nevery_start = true\ntags = [0, 1, 2]\nmembers = [{background = 1.0}, "
    "{background = 1.0}]\n";
const char* kTriples =
    "fifo_depth = 100000\n[[group]]\nburst = 500\nevery_start = true\ntags = [0, 1, 2]\nmembers = [{background = 1.0}, "
    "{background = 1.0}, {background = 1.0}]\n";

std::vector<int> range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}
std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

const Differential kCases[] = {
    {"adc8",
     "fifo_depth = 100000\n[[source]]\nadc = 0\nburst = 1500\nevery_start = true\nbackground = 1.0\n"
     "[[source]]\nadc = 1\nburst = 900\nevery_start = true\npeaks = [{centroid = 2000.0, width = 60.0}]\n",
     {10, 11}, {0, 1}, {0, 1}, 1},
    {"tgr_oct98", kPairs, {90, 91}, range(0, 5), {0}, 2},
    {"tgr_oct99", kPairs, {90, 91, 92}, join({range(0, 5), range(10, 15), range(20, 25)}), {0, 10, 20}, 3},
    {"tfission", kPairs, {90, 91, 92}, join({range(0, 7), range(10, 17), range(20, 27)}), {0, 10, 20}, 3},
    {"met27aug", kPairs, {10, 11}, {0, 1, 2}, {1}, 2},
    {"hallvard", kTriples, {90, 91, 92, 93}, join({range(0, 11), range(20, 31), range(40, 51)}), {0, 20, 40}, 4},
    {"kevov4s8", kTriples, {140, 141, 142, 143}, join({range(0, 8), range(10, 18), range(20, 28)}), {0, 10, 20}, 4},
    {"kevov4s4", kTriples, {140, 141, 142, 143}, join({range(10, 18), range(20, 28), range(30, 38)}), {10, 20, 30}, 4},
    {"t13jul99", kTriples, {100, 101, 102, 103}, join({range(0, 5), range(10, 15), range(20, 25)}), {1, 11, 21}, 4},
    {"t10may00", kTriples, {100, 101, 102, 103}, join({range(0, 5), range(10, 15), range(20, 25)}), {1, 11, 21}, 4},
    {"hallv99",
     "fifo_depth = 100000\n[[group]]\nburst = 400\nevery_start = true\nmembers = [{background = 1.0}, "
     "{background = 1.0}, {background = 1.0}]\n[[group]]\nburst = 300\nevery_start = true\nfirst_adc = 3\n"
     "members = [{background = 1.0}, {background = 1.0}]\n",
     {30, 31, 32}, range(0, 12), {0, 10}, 3},
    {"vkr99",
     "fifo_depth = 100000\n[[group]]\nburst = 300\nevery_start = true\ntags = [0, 3, 7]\nmembers = [{background = 1.0}, "
     "{background = 1.0}, {background = 1.0}, {background = 1.0}, {background = 1.0}]\n",
     {100, 101, 102, 103, 104, 105}, join({range(0, 9), range(10, 19), range(20, 29)}), {0, 10, 20}, 6, "flags 15\n"},
};

TEST_F(EvsortTest, SortingTheRecordedRunAgainGivesTheLiveSpectraLessWhatWasNotRecorded) {
  for (const Differential& c : kCases) {
    SCOPED_TRACE(c.handler);
    std::filesystem::remove_all("data");
    std::filesystem::create_directories("data/evt0000");
    std::filesystem::create_directories("data/dsk0000");
    // The buffer fills at a record's end: each full buffer loses whole records.
    std::string setup = "disk 0\ndefine ev " + std::to_string(1 + 12 * 40) + " type 10\n";
    for (int v : c.records) setup += "vector " + std::to_string(v) + " ev\n";
    for (int v : c.spectra) setup += "define h" + std::to_string(v) + " 4096\nvector " + std::to_string(v) + " h" + std::to_string(v) + "\n";
    setup += std::string("loadint ") + c.handler + "\n" + c.setup;
    LabDaq t(c.lab, setup);
    t.run();
    // Three runs (each a burst, the buffer saved whenever it fills), then the rest by save *.
    uint64_t not_recorded = 0;
    const int ev = find_array(t.d.store, "ev");
    for (int run = 0; run < 3; ++run) {
      t.run("a\ns\n");
      not_recorded += t.d.acq.words_not_recorded[ev];
    }
    t.run("save *\n");
    std::map<int, std::vector<uint16_t>> live;
    for (int v : c.spectra) live[v] = channels(t, "h" + std::to_string(v));
    const size_t files = std::distance(std::filesystem::directory_iterator("data/evt0000"), {});
    ASSERT_GE(files, 4u);
    t.run("clear *\n");
    const uint64_t not_recorded_before = t.d.acq.words_not_recorded[ev];
    const std::string out = t.run("evsort ev\n");
    EXPECT_NE(out.find("evsort: " + std::to_string(t.d.store.return1) + " events from " + std::to_string(files) + " files"),
              std::string::npos) << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    EXPECT_EQ(out.find("cut short"), std::string::npos) << out;
    for (int v : c.spectra) {
      const std::vector<uint16_t> again = channels(t, "h" + std::to_string(v));
      for (size_t i = 0; i < again.size(); ++i) ASSERT_LE(again[i], live[v][i]) << "h" << v << " channel " << i;
    }
    uint64_t live_groups = 0, sorted_groups = 0;
    for (int v : c.per_group) {
      live_groups += sum(live[v]);
      sorted_groups += sum(channels(t, "h" + std::to_string(v)));
    }
    EXPECT_GT(sorted_groups, 0u);
    EXPECT_EQ(live_groups - sorted_groups, not_recorded / c.record_length);
    EXPECT_EQ(not_recorded % c.record_length, 0u);
    // Nothing was recorded again, nor counted as not recorded.
    EXPECT_EQ(channels(t, "ev")[0], 0);
    EXPECT_EQ(t.d.acq.words_not_recorded[ev], not_recorded_before);
  }
}

// "%08u" fields, ten to a line, after a header as the save writes it.
std::string event_text(std::vector<uint16_t> words, bool hex = false, const char* eol = "\n") {
  char b[96];
  std::snprintf(b, sizeof b, " %07u %07u %07u %07u %07lu %07lu", 0u, 10u, 0u, static_cast<unsigned>(words.size()),
                1231114ul, 221320ul);
  std::string t = std::string(b) + eol;
  words.insert(words.begin(), static_cast<uint16_t>(words.size()));
  for (size_t i = 0; i < words.size(); ++i) {
    std::snprintf(b, sizeof b, hex ? "%04x" : "%08u", words[i]);
    t += b;
    if (i % 10 == 9 || i + 1 == words.size()) t += eol;
  }
  return t;
}

const char* kQuiet = "seed = 1\n";
const char* kSingles = "disk 0\ndefine s0 4096\ndefine s1 4096\nvector 0 s0\nvector 1 s1\nloadint adc8\n";

class EvsortFiles : public EvsortTest {
 public:
  void SetUp() override {
    EvsortTest::SetUp();
    std::filesystem::create_directories("data/evt0000");
    std::filesystem::create_directories("data/dsk0000");
  }
};

TEST_F(EvsortFiles, FaultsStopTheSortKeepingWhatWasSortedBefore) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    const char* command;
    const char* message;     // the error
    uint64_t kept;           // words of s0 and s1 sorted before it
  } cases[] = {
      {{{"ev.010", event_text({0x0005, 0x1006})}, {"ev.011", " 0 11 0 3 0 0\n000000030000409700004098\n"}},
       "evsort ev\n", "ERROR(evsort): data/evt0000/ev.011:2: truncated: 2 of 3 words", 4},
      {{{"ev.010", event_text({0x0005})}, {"ev.011", " 0 11 0 2 0 0\n00000002 00004097 00x04098\n"}},
       "evsort ev\n", "ERROR(evsort): data/evt0000/ev.011:2: '00x04098' is not an 8-digit decimal word", 2},
      {{{"ev.010", event_text({0x0005})}, {"ev.012", event_text({0x0007})}},
       "evsort ev from 10 to 12\n", "ERROR(evsort): data/evt0000/ev.011: no such file", 1},
      {{{"ev.010", event_text({0x0005})}}, "evsort ev from 20 to 30\n",
       "ERROR(evsort): No event files ev.020 to ev.030 on disk 0.", 0},
      {{}, "evsort ev\n", "ERROR(evsort): No event files ev.010 to ev.999 on disk 0.", 0},
      {{{"ev.010", event_text({0x0005})}}, "evsort ev hex\n",
       "ERROR(evsort): data/evt0000/ev.010:2: more words than the count 0 (the header gives 1 words: the file may be in "
       "decimal)",
       0},
      {{}, "evsort ev from 12 to 11\n", "ERROR(evsort): Bad range: from 12 to 11.", 0},
      {{}, "evsort ev disk x\n", "ERROR(evsort): Bad disk number 'x'.", 0},
      {{}, "evsort\n", "ERROR(evsort): Need the name of an event buffer, or event files.", 0},
      {{}, "evsort data/none.010 data/none.011\n", "ERROR(evsort): No event file data/none.010.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::filesystem::remove_all("data/evt0000");
    std::filesystem::create_directories("data/evt0000");
    for (const auto& [name, text] : c.files) write_file("data/evt0000/" + name, text);
    LabDaq t(kQuiet, kSingles);
    t.run();
    const std::string out = t.run(c.command);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(sum(channels(t, "s0")) + sum(channels(t, "s1")), c.kept);
    EXPECT_EQ(t.d.store.return1, static_cast<int32_t>(c.kept));
    if (c.kept) {
      EXPECT_NE(out.find("evsort: stopped; kept what was sorted before: " + std::to_string(c.kept) + " events"),
                std::string::npos) << out;
    }
  }
}

TEST_F(EvsortFiles, DosFilesHexFilesUpperCaseNamesAndNamedFiles) {
  write_file("data/evt0000/EV.010", event_text({0x0005, 0x1006, 0x0005}, false, "\r\n") + "\x1a");
  write_file("data/evt0000/ev.011", event_text({0x1fff}, true));
  LabDaq t(kQuiet, kSingles + std::string("flags 256\n"));
  t.run();
  // flags 0x100 reads hexadecimal files, as the save would have written them.
  std::string out = t.run("evsort ev from 11\n");
  EXPECT_EQ(t.d.store.return1, 1) << out;
  EXPECT_EQ(channels(t, "s1")[4095], 1);
  out = t.run("flags 0\nevsort data/evt0000/ev.010\nevsort data/evt0000/ev.011 hex\n");
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  EXPECT_EQ(channels(t, "s0")[5], 2);
  EXPECT_EQ(channels(t, "s1")[6], 1);
  EXPECT_EQ(channels(t, "s1")[4095], 2);
}

TEST_F(EvsortFiles, AGroupCutAtTheEndOfItsFileIsLeftOutAndSaid) {
  // tfission records ADC 0, 1 and the tag; the first file ends inside a pair (its buffer was
  // full), the second holds a whole tagged pair.
  write_file("data/evt0000/ev.010", event_text({0x0010, 0x1020, 0x0001, 0x0011}));
  write_file("data/evt0000/ev.011", event_text({0x0012, 0x1022, 0x0002}));
  LabDaq t(kQuiet, "disk 0\ndefine a0 4096\ndefine a10 4096\ndefine a20 4096\nvector 0 a0\nvector 10 a10\n"
                   "vector 20 a20\nloadint tfission\n");
  t.run();
  const std::string out = t.run("evsort ev\n");
  EXPECT_NE(out.find("evsort: 7 events from 2 files"), std::string::npos) << out;
  EXPECT_NE(out.find("evsort: 1 record cut short at the end of a file left out."), std::string::npos) << out;
  EXPECT_EQ(channels(t, "a10")[0x10], 1);  // tag 1: base 10
  EXPECT_EQ(channels(t, "a20")[0x12], 1);  // tag 2: base 20
  EXPECT_EQ(sum(channels(t, "a0")) + sum(channels(t, "a10")) + sum(channels(t, "a20")), 2u);
}

TEST_F(EvsortFiles, RefusalsAndTheHandlerPrompt) {
  write_file("data/evt0000/ev.010", event_text({0x0005}));
  {
    LabDaq t("fifo_depth = 100\n[[source]]\nadc = 0\nrate = 100.0\nbackground = 1.0\n", kSingles);
    t.run();
    const std::string out = t.run("a\nevsort ev\ns\n");
    EXPECT_NE(out.find("\nERROR(evsort): Acquisition in progress.\n"), std::string::npos) << out;
  }
  {
    LabDaq t(kQuiet, "disk 0\nloadint pxr1\n");
    t.run();
    const std::string out = t.run("evsort ev\n");
    EXPECT_NE(out.find("\nERROR(evsort): Cannot sort again under pxr1: it records no event words.\n"), std::string::npos)
        << out;
  }
  {
    // No handler: the start's prompt asks for one.
    LabDaq t(kQuiet, "disk 0\ndefine s0 4096\nvector 0 s0\n");
    t.run();
    const std::string out = t.run("evsort ev\nadc8\n");
    EXPECT_NE(out.find("Enter Interrupt Name"), std::string::npos) << out;
    EXPECT_EQ(channels(t, "s0")[5], 1);
  }
}

TEST_F(EvsortFiles, TheRunsStateIsLeftAsItWas) {
  write_file("data/evt0000/ev.010", event_text({0x0005, 0x0006, 0x0007}));
  LabDaq t(kQuiet, std::string(kSingles) + "define ev 10 type 10\nvector 10 ev\nrunfor 2\n");
  t.run();
  const uint64_t read = t.d.acq.events_read;
  t.d.acq.goni_counter = 3;  // a handler's state between interrupts
  const std::string out = t.run("evsort ev\n");
  EXPECT_EQ(channels(t, "s0")[5] + channels(t, "s0")[6] + channels(t, "s0")[7], 3) << out;
  EXPECT_EQ(t.d.acq.runfor, 2u);  // the preset is the run's
  EXPECT_FALSE(t.d.interp.run_done);
  EXPECT_EQ(t.d.acq.events_read, read);
  EXPECT_FALSE(t.d.acq.acquiring);
  EXPECT_EQ(channels(t, "ev")[0], 0);  // nothing recorded again
  EXPECT_FALSE(t.d.interp.event_buffer_full);
  EXPECT_EQ(t.d.routing.vector_map[10], find_array(t.d.store, "ev"));
  EXPECT_EQ(t.d.acq.goni_counter, Acq().goni_counter);  // starts afresh after the sort
}

// Stands in for Ctrl-C typed while the sort runs: notes the interrupt at the first poll that
// finds counts in the spectrum.
class CtrlCOnceCounting : public Poller {
 public:
  CtrlCOnceCounting(Daq& d, const uint16_t* channel) : d_(d), channel_(channel) { d_.platform.add_poller(this); }
  ~CtrlCOnceCounting() override { d_.platform.remove_poller(this); }
  void poll_now() override {
    if (*channel_ && !done_) {
      done_ = true;
      d_.platform.note_interrupt();
    }
  }

 private:
  Daq& d_;
  const uint16_t* channel_;
  bool done_ = false;
};

TEST_F(EvsortFiles, CtrlCStopsTheSortBetweenBlocks) {
  const std::vector<uint16_t> words(30000, 0x0005);
  for (const char* name : {"ev.010", "ev.011", "ev.012"}) write_file(std::string("data/evt0000/") + name, event_text(words));
  for (bool ahead : {false, true}) {
    LabDaq t(kQuiet, kSingles);
    t.run();
    t.d.acq.sort_parse_ahead = ahead;
    CtrlCOnceCounting ctrl_c(t.d, &t.d.store.array_table[find_array(t.d.store, "s0")].data[5]);
    const std::string out = t.run("evsort ev\n");
    EXPECT_NE(out.find("evsort: interrupted; kept what was sorted: 30000 events from 1 file"), std::string::npos) << out;
    EXPECT_EQ(t.d.store.return1, 30000);
    EXPECT_EQ(channels(t, "s0")[5], 30000);
  }
}

// Claims every range the port bus has left at the first poll that finds counts, so that the
// sort's card cannot come back after the poll.
class BusFilledAtAPoll : public Poller, public PortDevice {
 public:
  BusFilledAtAPoll(Daq& d, const uint16_t* channel) : d_(d), channel_(channel) { d_.platform.add_poller(this); }
  ~BusFilledAtAPoll() override {
    d_.platform.remove_poller(this);
    d_.acq.ports.detach(this);
  }
  void poll_now() override {
    if (*channel_ && !done_) {
      done_ = true;
      while (d_.acq.ports.attach(0x3F0, 1, this)) {
      }
    }
  }
  uint8_t in8(uint16_t) override { return 0xFF; }
  uint16_t in16(uint16_t) override { return 0xFFFF; }
  void out8(uint16_t, uint8_t) override {}
  void out16(uint16_t, uint16_t) override {}

 private:
  Daq& d_;
  const uint16_t* channel_;
  bool done_ = false;
};

// A sort that cannot take the bus back after a poll stops with its reason, not as done.
TEST_F(EvsortFiles, ABusThatFillsStopsTheSortWithItsReason) {
  const std::vector<uint16_t> words(30000, 0x0005);
  for (const char* name : {"ev.010", "ev.011"}) write_file(std::string("data/evt0000/") + name, event_text(words));
  LabDaq t(kQuiet, kSingles);
  t.run();
  t.d.acq.sort_parse_ahead = false;
  {
    BusFilledAtAPoll full(t.d, &t.d.store.array_table[find_array(t.d.store, "s0")].data[5]);
    const std::string out = t.run("evsort ev\n");
    EXPECT_NE(out.find("\nERROR(evsort): The port bus has no range free for the recorded words.\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("evsort: stopped; kept what was sorted before: 30000 events from 1 file"), std::string::npos) << out;
    EXPECT_EQ(t.d.interp.retcode, 8);
  }
  EXPECT_EQ(channels(t, "s0")[5], 30000);
}

}  // namespace
}  // namespace daq::test
