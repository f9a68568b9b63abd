// The laboratory file: what it may say, what it refuses, and what its sources deliver.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "acq/bus.h"
#include "acq/event_ports.h"
#include "platform/lab.h"
#include "tests/acq/acq_fixture.h"

namespace daq::test {
namespace {

TEST(LabFile, RefusesFaultsWithLineAndReason) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"fifo_depth = 0\n", "lab:1: 'fifo_depth' must be 1 to 1048576"},
      {"fifo_depth = \"deep\"\n", "lab:1: 'fifo_depth' must be an integer"},
      {"seed = -1\n", "lab:1: 'seed' must be 0 to"},
      {"format = \"6adc\"\n", "lab:1: 'format' is \"8adc\" or \"4adc\""},
      {"\n[[source]]\nadc = 0\nrate = -5.0\npeaks = [{centroid = 1}]\n", "lab:4: 'rate' must not be below 0"},
      {"[[source]]\nadc = 0\nrate = \"fast\"\npeaks = [{centroid = 1}]\n", "lab:3: 'rate' must be a number"},
      {"[[source]]\nadc = 0\nburst = 5\npeaks = [{centroid = 1, width = -2}]\n", "lab:4: 'width' must not be below 0"},
      {"[[source]]\nadc = 8\nburst = 5\nbackground = 1\n", "lab:2: 'adc' must be 0 to 7"},
      {"format = \"4adc\"\n[[source]]\nadc = 4\nburst = 5\nbackground = 1\n", "lab:3: 'adc' must be 0 to 3"},
      {"[[source]]\nadc = 1\nbackground = 1\n", "lab:1: a source needs either 'rate' or 'burst'"},
      {"[[source]]\nadc = 1\nrate = 1\nburst = 1\nbackground = 1\n", "lab:1: a source needs either"},
      {"[[source]]\nadc = 1\nrate = 1\n", "lab:1: a spectrum needs peaks or a background"},
      {"[[source]]\nadc = 1\nrate = 1\nbackground = 1\ncolour = 3\n", "lab:5: unknown key 'colour' in a source"},
      {"[[group]]\nrate = 1\nmembers = []\n", "lab:1: a group needs 1 to 8 'members'"},
      {"[[group]]\nburst = 1\ntags = [5000]\nmembers = [{background = 1}]\n", "lab:3: 'tags' must be 0 to 4095"},
      {"[[events]]\nwords = [[9, 1]]\n", "lab:2: 'adc' must be 0 to 7"},
      {"[[events]]\nwords = [[1, 5000]]\n", "lab:2: 'value' must be 0 to 4095"},
      {"[[events]]\nwords = [\"x\"]\n", "lab:2: an event is [adc, value] or [adc, value, tag] or a word"},
      {"[[events]]\nwords = [0x8000]\n", "lab:2: 'word' must be 0 to 32767"},
      {"[[request]]\nline = 6\n", "lab:2: 'line' must be 0 to 5"},
      {"[[request]]\nline = 2\nfrom = 3.0\nuntil = 1.0\n", "lab:1: a request's 'until' must come after its 'from'"},
      {"[[module]]\naddress = 300\n", "lab:2: 'address' must be 0 to 255"},
      {"[[module]]\naddress = 3\nkind = \"toaster\"\n", "lab:1: module kind 'toaster' is not registers"},
      {"[[module]]\naddress = 3\n[[module]]\naddress = 3\n", "lab:3: two modules at address 3"},
      {"[[module]]\naddress = 3\nregisters = { 16 = 1 }\n", "lab:3: register keys are registers 0 to 15"},
      {"[[serial]]\nline = \"com9\"\nkind = \"goniometer\"\n", "lab:1: a serial instrument's 'line' is bus0"},
      {"[[replay]]\nrate = 5.0\n", "lab:1: a replay needs its 'file'"},
      {"volume = 11\n", "lab:1: unknown key 'volume' in the laboratory"},
      {"[[source]\n", "lab:1: "},
  };
  for (const Case& c : cases) {
    // Spec and error are fresh for each row, so a message left by one row cannot satisfy the next.
    LabSpec lab;
    std::string error;
    EXPECT_FALSE(read_lab_text(c.text, "lab", lab, error)) << c.text;
    // Compares only as many characters as the row gives. A row can thus leave off the tail of a
    // long message, as the seed row leaves off the upper bound, and the unclosed header is held to
    // its line number alone.
    EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error) << c.text;
  }
}

TEST(LabFile, ReadsEverySection) {
  const char* text = R"(
seed = 9
fifo_depth = 32
[[source]]
adc = 3
tag = 2
rate = 100
background = 0.1
peaks = [ { centroid = 1000, width = 20, weight = 2 } ]
[[group]]
burst = 10
tags = [1, 2, 4]
members = [ { background = 1 }, { peaks = [ { centroid = 7 } ] } ]
[[events]]
at = 1.5
words = [ [0, 10, 1], 0x5ABC, { word = 0x7000, tag = 3 } ]
[[request]]
line = 3
from = 1
until = 2
[[module]]
address = 11
kind = "serial"
[[module]]
address = 26
kind = "printer"
[[serial]]
line = "com1"
kind = "goniometer"
steps = 400
name = "left"
[sense]
dwell = 0.5
pulse_rate = 20
scan_hits = [1, 2]
)";
  LabSpec lab;
  std::string error;
  ASSERT_TRUE(read_lab_text(text, "lab", lab, error)) << error;
  EXPECT_EQ(lab.seed, 9u);
  EXPECT_EQ(lab.fifo_depth, 32u);
  // An ASSERT, since the next lines index into the list and would read past its end if it were
  // empty.
  ASSERT_EQ(lab.sources.size(), 1u);
  EXPECT_EQ(lab.sources[0].tag, 2);
  EXPECT_EQ(lab.sources[0].spectrum.peaks[0].weight, 2.0);
  EXPECT_EQ(lab.groups[0].members.size(), 2u);
  EXPECT_EQ(lab.groups[0].timing.burst, 10);
  ASSERT_EQ(lab.scripts[0].words.size(), 3u);
  // An [adc, value, tag] event is packed as adc shifted left by 12, or'ed with the value: adc 0
  // and value 10 give 0x000A, and the tag is kept beside the word.
  EXPECT_EQ(lab.scripts[0].words[0].word, 0x000A);
  EXPECT_EQ(lab.scripts[0].words[0].tag, 1);
  EXPECT_EQ(lab.scripts[0].words[2].tag, 3);
  EXPECT_EQ(lab.requests[0].until, 2.0);
  // The text names no file for the printer module, so this is the name the reader fills in by
  // itself.
  EXPECT_EQ(lab.modules[1].file, "printer.txt");
  ASSERT_EQ(lab.serial.size(), 1u);
  // Keys particular to a serial instrument are kept by name in two maps, one for numbers and one
  // for texts. A key that was not stored makes at() throw, which fails the test.
  EXPECT_EQ(lab.serial[0].numbers.at("steps"), 400);
  EXPECT_EQ(lab.serial[0].texts.at("name"), "left");
  // The place of the section's header is kept with the instrument, in the same form the error
  // messages use.
  EXPECT_EQ(lab.serial[0].where, "lab:27");
  EXPECT_EQ(lab.sense.scan_hits.size(), 2u);
}

TEST(LabFile, MissingFileIsRefused) {
  LabSpec lab;
  std::string error;
  EXPECT_FALSE(read_lab_file("/nonexistent/lab.toml", lab, error));
  EXPECT_EQ(error, "/nonexistent/lab.toml: cannot read the laboratory file");
  // A folder exists but cannot be read as text; it gets the same message as a path that is not
  // there.
  EXPECT_FALSE(read_lab_file("/tmp", lab, error));
  EXPECT_EQ(error, "/tmp: cannot read the laboratory file");
}

// Holds a text in a file of its own for as long as the object lives. The destructor deletes the
// file, so the object must outlive every use of path, and a copy would delete the file under the
// original.
struct TempFile {
  std::string path;
  explicit TempFile(const std::string& text) {
    // An array and not a pointer to a literal, because mkstemp writes the unique name over the
    // X's.
    char tmpl[] = "/tmp/acq_lab_XXXXXX";
    int fd = mkstemp(tmpl);
    close(fd);
    path = tmpl;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before anyone reads it.
    std::ofstream(path) << text;
  }
  ~TempFile() { std::remove(path.c_str()); }
};

// A null error marks a row that must be read. The first line is a header, then comes the count,
// then the words, either as 8-digit decimal or as 4-digit hexadecimal fields. The width tells the
// two apart even with no spaces: 00000003 00004097 is a count of 3 and the word 0x1001, while 0003
// 1001 is the same in hexadecimal.
TEST(LabFile, EventFilesInBothNumberFormats) {
  struct Case {
    const char* text;
    std::vector<uint16_t> words;
    const char* error;
  } cases[] = {
      {" 0000001 0000010 0000000 0000003 0000000 0000000\n00000003 00004097 00008194\n00012291\n",
       {4097, 8194, 12291}, nullptr},
      {"header\n0003 1001 2002\n3003\n", {0x1001, 0x2002, 0x3003}, nullptr},
      {"header\n00000003 00004097\n", {}, ":2: truncated: 1 of 3 words"},
      {"header\n00000002 00004097 hello\n", {}, ":2: 'hello' is not an 8-digit decimal word"},
      {"header\n00000001 00004097 00004098\n", {}, ":2: more words than the count 1"},
      {"", {}, ":0: no header line"},
      {"header only\n", {}, ":1: no count"},
      {"header\n0002 1001 9001\n", {}, ":2: '9001' has bit 15 set, the mark of an empty FIFO"},
      // As the event-file save writes them: fields with nothing between them, ten to a line.
      {" 0000001 0000010 0000000 0000003 0000000 0000000\n00000003000040970000819400012291", {4097, 8194, 12291},
       nullptr},
      {"h\n000b1abc00010002000300040005000600070008\n0009000a",
       {0x1abc, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, nullptr},
      {"h\n0003100110021003", {0x1001, 0x1002, 0x1003}, nullptr},
      {"h\r\n00000002\r\n0000409700008194\r\n\x1a", {4097, 8194}, nullptr},
      {"h\n000000050000409700008194", {}, ":2: truncated: 2 of 5 words"},
      {"h\n0004100110021003", {}, ":2: truncated: 3 of 4 words"},
      {"h\n00000002000040970000819400000001", {}, ":2: more words than the count 2"},
      // A count no file can hold is named as such, not read as a hexadecimal count of 16.
      {" 0000001 0000010 0000000 0100000 0000000 0000000\n0010000000004097000040970000409700004097",
       {}, ":2: the count 100000 does not fit 16 bits: a file holds at most 65535 words"},
      {"h\n00100000000040970000409700004097", {}, ":2: the count 100000 does not fit 16 bits: a file holds at most 65535 words"},
  };
  for (const Case& c : cases) {
    TempFile f(c.text);
    std::vector<uint16_t> words;
    std::string error;
    bool ok = read_event_file(f.path, words, error);
    EXPECT_EQ(ok, c.error == nullptr) << c.text << error;
    if (ok) EXPECT_EQ(words, c.words);
    else EXPECT_EQ(error, f.path + c.error);
  }
}

TEST(LabFile, ALabFileOver16MiBIsRefused) {
  LabSpec lab;
  std::string error;
  // This device never comes to an end, so the limit has to act while the file is being read; a
  // reader that first took in everything would not return.
  EXPECT_FALSE(read_lab_file("/dev/zero", lab, error));
  EXPECT_EQ(error, "/dev/zero: the laboratory file is larger than 16 MiB");
  std::vector<uint16_t> words;
  // The event file reader turns the same path down for its kind, before size comes into it.
  EXPECT_FALSE(read_event_file("/dev/zero", words, error));
  EXPECT_EQ(error, "/dev/zero: not a file");
}

TEST(LabFile, ReplayFileIsCheckedWhenTheLabIsRead) {
  TempFile bad("header\n00000005 00004097\n");
  LabSpec lab;
  std::string error;
  EXPECT_FALSE(read_lab_text("[[replay]]\nfile = \"" + bad.path + "\"\n", "lab", lab, error));
  // Two positions are chained: the line of the replay section in the laboratory text, then the
  // line inside the event file where the count of 5 was not met.
  EXPECT_EQ(error, "lab:1: replay: " + bad.path + ":2: truncated: 1 of 5 words");
}

// A replay is read whole before the first poll: a FIFO (which would hold the start up until
// a writer came) or a device is refused with the reason.
TEST(LabFile, AReplayThatIsNotARegularFileIsRefused) {
  char dir[] = "/tmp/daq-replay-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string fifo = std::string(dir) + "/events.fifo";
  // No one opens this FIFO for writing, so a reader that simply opened it would block here and
  // hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {{fifo, "a FIFO"}, {"/dev/zero", "a device"}, {dir, "a folder"}};
  for (const auto& [path, kind] : cases) {
    LabSpec lab;
    std::string error;
    EXPECT_FALSE(read_lab_text("[[replay]]\nfile = \"" + path + "\"\n", "lab", lab, error));
    EXPECT_EQ(error, "lab:1: replay: " + path + ": not a regular file (" + kind + "); a replay is read whole at the start");
  }
  // The FIFO goes first, since rmdir removes only an empty folder.
  unlink(fifo.c_str());
  rmdir(dir);
}

// Notes every event on the console as "adc:value/tag".
void noting_handler(Daq& d) {
  if (!d.acq.acquiring) return;
  // Takes events until the FIFO is empty, and only then ends the interrupt. read_event leaves the
  // parts of each event in d.acq, from where they are printed.
  while (read_event(d)) {
    char b[24];
    std::snprintf(b, sizeof b, "%d:%d/%d ", d.acq.event_adc, d.acq.event_value, d.acq.event_tag);
    std::fputs(b, d.console_out());
  }
  end_of_interrupt(d);
}

// Starts and stops one run and returns what the handler noted in it. The clock is not moved
// between the two, so only events due at the start appear: bursts, untimed scripts and replays
// without a rate. Capture is cleared first, so a second call shows its own run alone, and the
// stream is flushed before the text is fetched.
std::string events_of(LabDaq& t) {
  install_handler(t.d, noting_handler, "notes\n");
  t.d.acq.handler_installed = true;
  t.d.platform.console.clear_captured();
  intstate(t.d, 1);
  intstate(t.d, 0);
  std::fflush(t.d.console_out());
  return t.d.platform.console.captured();
}

// Fast replays go through a small FIFO in blocks, file after file, in order, losing nothing.
TEST(LabSources, FastReplaysFillTheFifoInBlocksInOrder) {
  // The first file is decimal with a count of 250, the second hexadecimal with a count of 012c,
  // which is 300. Both are written without spaces, so field widths alone separate the words.
  std::string first = " 0000001 0000010 0000000 0000250 0000000 0000000\n00000250", second = "h\n012c";
  std::string expected;
  for (int i = 0; i < 250; ++i) {
    char b[16];
    // For i = 249 the adc is 1 and the word 4096 + 249, written 00004345 and expected back as
    // 1:249/0.
    std::snprintf(b, sizeof b, "%08u", static_cast<unsigned>((i % 8) << 12 | i));
    first += b;
    expected += std::to_string(i % 8) + ":" + std::to_string(i) + "/0 ";
  }
  for (int i = 0; i < 300; ++i) {
    char b[16];
    std::snprintf(b, sizeof b, "%04x", static_cast<unsigned>(0x7000 | (4095 - i)));
    second += b;
    expected += "7:" + std::to_string(4095 - i) + "/0 ";
  }
  TempFile a(first), b(second);
  // The 550 words are far more than the 16 the FIFO holds, so it has to be filled and drained at
  // least 35 times within the one start.
  LabDaq t("fifo_depth = 16\n[[replay]]\nfile = \"" + a.path + "\"\n[[replay]]\nfile = \"" + b.path + "\"\n");
  EXPECT_EQ(events_of(t), expected);
  EXPECT_EQ(t.d.acq.backend->take_lost(), 0u);
}

TEST(LabSources, EventScriptComesInOrderAtTheFirstPollAfterAStart) {
  // Four words for a FIFO of two: the script must hold back what does not fit yet. An event given
  // without a tag gets tag 0, and 0x2001 is split into adc 2 and value 1.
  LabDaq t("fifo_depth = 2\n[[events]]\nwords = [[0, 100, 5], [1, 200, 5], [3, 7], {word = 0x2001, tag = 9}]\n");
  EXPECT_EQ(events_of(t), "0:100/5 1:200/5 3:7/0 2:1/9 ");
  EXPECT_EQ(events_of(t), "");  // once, unless every_start
}

TEST(LabSources, TimedEventScriptWaitsForItsTime) {
  LabDaq t("[[events]]\nat = 2.0\nwords = [[4, 44]]\n");
  install_handler(t.d, noting_handler, "notes\n");
  t.d.acq.handler_installed = true;
  intstate(t.d, 1);
  // The two polls fall at 1.0 and 2.5 seconds into the run, on either side of the script's 2.0.
  t.d.platform.clock.advance(1.0);
  t.d.platform.poll_now();
  t.d.platform.console.clear_captured();
  t.d.platform.clock.advance(1.5);
  t.d.platform.poll_now();
  std::fflush(t.d.console_out());
  EXPECT_EQ(t.d.platform.console.captured(), "4:44/0 ");
}

TEST(LabSources, GroupsComeAsConsecutiveAdcsWithOneTag) {
  // A depth of 5 is no multiple of the three words of a group, so one whole group fits and two
  // places stay over. The peaks have no width, which makes each value exactly its centroid and
  // lets the text be searched for it.
  LabDaq t("fifo_depth = 5\n[[group]]\nburst = 40\ntags = [1, 8]\n"
           "members = [{peaks = [{centroid = 10}]}, {peaks = [{centroid = 20}]}, {peaks = [{centroid = 30}]}]\n");
  std::string notes = events_of(t);
  int groups = 0;
  // Indexed by the tag itself, so it must be longer than the largest tag in the laboratory text,
  // here 8.
  bool tags_seen[9] = {};
  for (size_t at = 0; (at = notes.find("0:10/", at)) != std::string::npos; ++at, ++groups) {
    int tag = notes[at + 5] - '0';
    tags_seen[tag] = true;
    std::string t_ = std::to_string(tag);
    // One event such as "0:10/1 " is 7 characters, so a group is 21. This holds for one-digit tags
    // only.
    EXPECT_EQ(notes.substr(at, 21), "0:10/" + t_ + " 1:20/" + t_ + " 2:30/" + t_ + " ");
  }
  EXPECT_EQ(groups, 40);
  EXPECT_TRUE(tags_seen[1] && tags_seen[8]);
}

TEST(LabSources, ReplayAsFastAsTheFifoTakesIt) {
  std::string file = "header\n00000006";
  // The words 3 and 6 come out as 00003 and 00006, so spaced fields of fewer than eight digits
  // must be accepted too.
  for (int i = 1; i <= 6; ++i) file += " 0000" + std::to_string(4096 * (i % 3) + i);
  TempFile f(file + "\n");
  LabDaq t("fifo_depth = 2\n[[replay]]\nfile = \"" + f.path + "\"\n");
  EXPECT_EQ(events_of(t), "1:1/0 2:2/0 0:3/0 1:4/0 2:5/0 0:6/0 ");
  EXPECT_EQ(t.lab().card().lost(), 0u);
}

// A run recorded to event files by the system and played back into the same spectra: in
// decimal and hexadecimal event files, and in a copy with DOS line ends and an upper-case name.
TEST(LabSources, ARecordedRunReplaysIntoTheSameSpectra) {
  std::filesystem::path old = std::filesystem::current_path();
  char tmpl[] = "/tmp/acq_replay_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  // The save command writes below data/ in the current folder, so the whole test works inside a
  // temporary one. The current folder belongs to the process, which is why the old one is kept and
  // put back at the end.
  std::filesystem::current_path(dir);
  std::filesystem::create_directories("data/evt0000");
  // Recorder and player share these commands, so s0 and s1 are entries 0 and 1 in both and can be
  // compared by index.
  const std::string spectra = "define s0 4096\ndefine s1 4096\nvector 0 s0\nvector 1 s1\nloadint adc8\n";
  auto spectrum = [](Daq& d, int i) {
    const ArrayDescriptor& a = d.store.array_table[i];
    return std::vector<uint16_t>(a.data, a.data + a.length);
  };
  for (const char* flags : {"0", "256"}) {
    // The bursts give 2000 + 700 = 2700 words, which fit both the FIFO of 4096 and the event
    // buffer of 4000 with its word count in channel 0.
    LabDaq rec("seed = 5\nfifo_depth = 4096\n"
               "[[source]]\nadc = 0\nburst = 2000\npeaks = [{centroid = 1200, width = 40}]\n"
               "[[source]]\nadc = 1\nburst = 700\nbackground = 1\n",
               spectra + "define ev 4000 type 10\nvector 10 ev\nvector 11 ev\nflags " + flags + "\na\ns\nsave *\n");
    rec.run();
    // The buffer was defined with type 10; after the save it stands at 11, the number of the next
    // file, while the file just written is ev.010.
    ASSERT_EQ(rec.d.store.array_table[2].type, 11) << rec.output();
    std::vector<uint16_t> s0 = spectrum(rec.d, 0);
    // Checks that the recording itself is complete, so that two equally empty spectra cannot pass
    // for a faithful replay.
    ASSERT_EQ(std::accumulate(s0.begin(), s0.end(), 0u), 2000u);
    std::filesystem::rename("data/evt0000/ev.010", "ev.010");
    std::string text;
    {
      std::ifstream in("ev.010");
      for (std::string line; std::getline(in, line);) text += line + "\r\n";
    }
    std::ofstream("RUN.010") << text << '\x1a';
    // The second name is in lower case while the file on disk is RUN.010, so the reader must find
    // it whatever its case.
    for (const char* file : {"ev.010", "run.010"}) {
      LabDaq play("fifo_depth = 4096\n[[replay]]\nfile = \"" + dir + "/" + file + "\"\n", spectra + "a\ns\n");
      play.run();
      EXPECT_EQ(play.lab().card().lost(), 0u);
      for (int i : {0, 1}) EXPECT_EQ(spectrum(play.d, i), spectrum(rec.d, i)) << "flags " << flags << " " << file;
    }
    // Both files go before the next value of flags, so that pass cannot replay what this one
    // recorded.
    std::filesystem::remove("ev.010");
    std::filesystem::remove("RUN.010");
  }
  // Leaves the temporary folder before it is deleted.
  std::filesystem::current_path(old);
  std::filesystem::remove_all(dir);
}

TEST(LabSources, FourAdcLabGivesFourAdcWords) {
  // In this format the adc number starts at bit 13 and the value at bit 1: 2 << 13 is 0x4000,
  // 0xD5E << 1 is 0x1ABC, together 0x5ABC.
  LabDaq t("format = \"4adc\"\n[[events]]\nwords = [[2, 0xD5E]]\n");
  t.d.acq.acquiring = true;
  t.d.acq.ports.out8(0x21, 0xFF);  // keep the interrupt masked: the word stays in the FIFO
  t.lab().run_started();
  t.lab().advance(0, true, false);
  // Reading this port does not take the word out: read_event4 still finds the same event
  // afterwards.
  EXPECT_EQ(t.d.acq.ports.in16(0x300), 0x5ABC);
  ASSERT_EQ(read_event4(t.d), 1);
  EXPECT_EQ(t.d.acq.event_value, 0xD5E);
}

TEST(LabStart, EnvironmentChoosesTheBackend) {
  // Declared before the table, which holds a pointer into its path, and alive until the last case
  // has run.
  TempFile bad("fifo_depth = 0\n");
  struct Case {
    const char* hw;
    const char* lab;
    bool ok;
    std::string error;
  } cases[] = {
      {"", "", true, ""},
      {"sim", "", true, ""},
      {"bogus", "", false, "DAQ_HW is 'bogus'; it must be sim or ports"},
      {"", bad.path.c_str(), false, "laboratory refused: " + bad.path + ":1: 'fifo_depth' must be 1 to 1048576"},
  };
  for (const Case& c : cases) {
    // Both variables are set for every case, if only to an empty text, so nothing carries over
    // from the case before. An empty value must act as if no choice had been made.
    setenv("DAQ_HW", c.hw, 1);
    setenv("DAQ_LAB", c.lab, 1);
    TestDaq t;
    std::string error;
    EXPECT_EQ(acq_start(t.d, error), c.ok) << c.hw << c.lab;
    EXPECT_EQ(error, c.error);
    if (c.ok) {
      EXPECT_NE(t.d.acq.lab, nullptr);
      EXPECT_EQ(inchan(t.d, 7, 0), -1);  // the quiet laboratory: no module at 7
    }
  }
  // The environment is shared by the whole process; left set, these values would reach tests that
  // run later.
  unsetenv("DAQ_HW");
  unsetenv("DAQ_LAB");
}

}  // namespace
}  // namespace daq::test
