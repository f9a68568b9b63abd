// disk, tag, save, write and get: file names, the tag advance rule, never overwriting, and
// text files read back whole or refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "files/files_fixture.h"
#include "files/text_spectrum.h"

namespace daq::test {
namespace {

using SaveGetTest = FilesTest;

// Hands back a pointer into the store's own table, or null when the name is not defined. Tests
// that use it unchecked rely on an earlier run having defined the array.
ArrayDescriptor* array(TestDaq& t, const char* name) {
  int i = find_array(t.d.store, name);
  return i < 0 ? nullptr : &t.d.store.array_table[i];
}

TEST_F(SaveGetTest, DiskAndTagStartAtZeroAndMakeTheDirectories) {
  TestDaq t("disk\ntag\ndisk 3\ndisk 3\ndisk 10000\ntag 12\n");
  std::string out = t.run();
  EXPECT_NE(out.find("\nDISK = 0"), std::string::npos);
  EXPECT_NE(out.find("\nTAG = 0"), std::string::npos);
  // The first disk 3 makes both the dsk and the evt directory. The second finds them there, which
  // is reported and still sets the disk.
  EXPECT_NE(out.find("\nDirectory data/dsk0003 created\nDirectory data/evt0003 created\nDISK = 3"), std::string::npos);
  EXPECT_NE(out.find("\nDirectory data/dsk0003 already exists\nDirectory data/evt0003 already exists\nDISK = 3"),
            std::string::npos);
  // Two answers stand next to each other here: the repeated disk 3 and the refused number both end
  // with DISK = 3, so a refusal shows the unchanged disk.
  EXPECT_NE(out.find("exists\nDISK = 3\nDAQ> \nDISK = 3\nDAQ> \nTAG = 12"), std::string::npos);  // 10000 is refused
  EXPECT_EQ(t.d.files.current_disk, 3);
  EXPECT_EQ(t.d.files.current_tag, 12);
}

TEST_F(SaveGetTest, DiskReportsADirectoryItCouldNotCreate) {
  std::filesystem::remove("data");
  // A plain file stands where the directory should be, so making data/dsk0004 below it fails with
  // error 20. That failure must not pass for the harmless case of a directory that already exists.
  write_file("data", "not a directory");
  TestDaq t("disk 4\n");
  std::string out = t.run();
  EXPECT_NE(out.find("\nERROR(disk): Cannot create directory data/dsk0004\n             Possible read/only file or bad "
                     "path\n             Error 20 (Not a directory)\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("already exists"), std::string::npos);
}

TEST_F(SaveGetTest, SaveWritesTheTextFileAndAdvancesTheTag) {
  TestDaq t("disk 3\ntag 12\ndefine spec 25\n");
  fix_time(t);
  t.run();
  // The channels can be filled only after the first run, because define creates the array there.
  // The saves therefore go into a second run on the same program state.
  for (int i = 0; i < 25; ++i) array(t, "spec")->data[i] = static_cast<uint16_t>(i * 1000);
  std::string out = t.run("save spec\nsave spec\n");
  EXPECT_NE(out.find("\nSaving spec as file data/dsk0003/tag0012.dat.\nDEBUG(save) time 22:13:20"), std::string::npos);
  EXPECT_EQ(t.d.files.current_tag, 14);
  std::string text = read_file("data/dsk0003/tag0012.dat");
  // The header is six seven-digit fields, each after a blank: disk, tag, first channel, last
  // channel, date and time. The date counts years from 1900, so 14 November 2023 gives 123, 11,
  // 14, and 22:13:20 becomes 0221320. The values follow in eight digits without separators, ten to
  // a line, so 25 channels make lines of 10, 10 and 5, and no newline ends the text.
  EXPECT_EQ(text,
            " 0000003 0000012 0000000 0000024 1231114 0221320\n"
            "00000000000010000000200000003000000040000000500000006000000070000000800000009000\n"
            "00010000000110000001200000013000000140000001500000016000000170000001800000019000\n"
            "0002000000021000000220000002300000024000");
  EXPECT_TRUE(exists("data/dsk0003/tag0013.dat"));
  // Both saves append to the one log in the directory of the disk, with the same text as on the
  // console. The fixed clock makes the two times equal.
  EXPECT_EQ(read_file("data/dsk0003/daq.log"),
            "\nSaving spec as file data/dsk0003/tag0012.dat.\nDEBUG(save) time 22:13:20"
            "\nSaving spec as file data/dsk0003/tag0013.dat.\nDEBUG(save) time 22:13:20");
}

// A plain save advances the current tag by 1. Naming a tag or a disk drops that to 0, and an
// explicit incr applies whatever else is named. The increment counts from the current tag and not
// from the one named: with tag 5, "tag 7 incr 1" writes tag0007 and leaves 6. The last case shows
// that a tag given after incr does not cancel it.
TEST_F(SaveGetTest, TagAdvanceRule) {
  struct Case {
    const char* options;
    const char* file;
    int tag_after;
  } cases[] = {
      {"", "tag0005.dat", 6},          {" tag 7", "tag0007.dat", 5},        {" tag 7 incr 1", "tag0007.dat", 6},
      {" incr 3", "tag0005.dat", 8},   {" incr 0", "tag0005.dat", 5},       {" disk 1", "../dsk0001/tag0005.dat", 5},
      {" incr 2 tag 9", "tag0009.dat", 7},
  };
  for (const Case& c : cases) {
    // Each case starts with an empty data directory, since a tag file left by the case before
    // would make save refuse the name.
    std::filesystem::remove_all("data");
    std::filesystem::create_directory("data");
    // Disk 1 is selected first only to have its directory made. The case that saves to disk 1 then
    // finds it, while disk 0 stays current.
    TestDaq t("disk 1\ndisk 0\ntag 5\ndefine spec 4\n");
    t.run();
    t.run(std::string("save spec") + c.options + "\n");
    // Every path is built from the directory of disk 0, so the disk 1 case climbs out with ".." to
    // reach its file.
    EXPECT_TRUE(exists(std::string("data/dsk0000/") + c.file)) << c.options;
    EXPECT_EQ(t.d.files.current_tag, c.tag_after) << c.options;
  }
}

TEST_F(SaveGetTest, SaveFailuresKeepTheTagAndTheFiles) {
  // The result code alone does not identify an error: a negative increment and an unknown option
  // both give 6. Each case therefore checks the message together with the code.
  struct Case {
    const char* line;
    int result;
    const char* message;
  } cases[] = {
      {"save\n", 1, "\nERROR(save): Need file name to save."},
      {"save nothing\n", 2, "\nERROR(save): File nothing not defined."},
      {"save spec tag 12\n", 3, "\nERROR(save): File data/dsk0003/tag0012.dat already exists.\n"},
      {"save spec 5\n", 3, "\nERROR(save): Bad option '5'\n"},
      {"save spec disk x\n", 4, "\nERROR(save): Bad disk number 'x'\n"},
      {"save spec tag\n", 5, "\nERROR(save): Bad tag number ''\n"},
      {"save spec incr -1\n", 6, "\nERROR(save) bad tag number increment '-1'\n"},
      {"save spec incr 1.5\n", 5, "\nERROR(save): Bad tag number increment '1.5'\n"},
      {"save spec fast\n", 6, "\nERROR(save): Bad option 'fast'\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all("data");
    std::filesystem::create_directory("data");
    TestDaq t("disk 3\ntag 12\ndefine spec 4\n");
    t.run();
    // The file sits under the name that the current tag would produce. The tag 12 case runs into
    // it, and in the other cases its contents would change if a refused save wrote anyway.
    write_file("data/dsk0003/tag0012.dat", "kept");
    // Drops what the setup printed, so the message searched for can only come from the line under
    // test.
    t.d.platform.console.clear_captured();
    std::string out = t.run(c.line);
    EXPECT_NE(out.find(c.message), std::string::npos) << c.line << out;
    EXPECT_EQ(t.d.interp.retcode, c.result) << c.line;
    EXPECT_EQ(t.d.files.current_tag, 12) << c.line;
    EXPECT_EQ(read_file("data/dsk0003/tag0012.dat"), "kept");
  }
}

TEST_F(SaveGetTest, SaveIntoAMissingDirectoryWarnsAndFails) {
  TestDaq t("disk 3\ndefine spec 4\n");
  t.run();
  // The directory has to go after the disk command, which would create it again. The disk number
  // then stays 3 with nowhere to write.
  std::filesystem::remove_all("data/dsk0003");
  std::string out = t.run("save spec\n");
  // A log that cannot be opened is only a warning. The save still goes on to the data file, and it
  // is that failure which sets the result to 4 and keeps the tag.
  EXPECT_NE(out.find("\nWarning(save): Cannot open log file data/dsk0003/daq.log\n             Possible read/only "
                     "file or bad path\n             Error 2 (No such file or directory)\n"),
            std::string::npos);
  EXPECT_NE(out.find("\nERROR(save): Cannot open data/dsk0003/tag0000.dat\n             Possible"), std::string::npos);
  EXPECT_EQ(t.d.interp.retcode, 4);
  EXPECT_EQ(t.d.files.current_tag, 0);
}

TEST_F(SaveGetTest, RumpArraysSaveAsRbsUnderTheCurrentTag) {
  TestDaq t("disk 0\ntag 5\ndefine r 10 type rump\nsave r incr 3\n");
  // The time is fixed before the first run here, because the save is part of that run and its
  // header records the date.
  fix_time(t);
  std::string out = t.run();
  EXPECT_NE(out.find("\nSaving r as file data/dsk0000/tag0005.rbs.\nPC-RUMP data file [v 1.0]\n"), std::string::npos);
  // The tag goes from 5 to 6 although the line says incr 3: this kind of save moves on by one.
  EXPECT_EQ(t.d.files.current_tag, 6);
  const RumpHeader& h = *array(t, "r")->rump_header;
  EXPECT_STREQ(h.identifier, "0000/tag0005");
  // The date has the form of the C library's ctime, including its newline at the end.
  EXPECT_STREQ(h.date, "Tue Nov 14 22:13:20 2023\n");
  EXPECT_STREQ(h.ltct, "not implimented");
  EXPECT_STREQ(h.filename, "tag0005.rbs");
  // Going back to tag 5 meets the file just written. It is refused with 3 and the tag is not
  // advanced, the same as for a text file.
  t.run("tag 5\nsave r\n");
  EXPECT_EQ(t.d.interp.retcode, 3);
  EXPECT_EQ(t.d.files.current_tag, 5);
  // get finds no text file of tag 5 and reads the RUMP file of that tag instead.
  t.run("get back tag 5\n");
  ASSERT_NE(array(t, "back"), nullptr);
  EXPECT_EQ(array(t, "back")->type, kRump);
  EXPECT_STREQ(array(t, "back")->rump_header->identifier, "0000/tag0005");
  // A save puts the bare file name in the header, while a get replaces it with the whole path the
  // file was read from.
  EXPECT_STREQ(array(t, "back")->rump_header->filename, "data/dsk0000/tag0005.rbs");
  // Nothing of a RUMP save goes to the run log.
  EXPECT_FALSE(exists("data/dsk0000/daq.log") && read_file("data/dsk0000/daq.log").find("tag0005") != std::string::npos);
}

TEST_F(SaveGetTest, GetReadsTextFilesAndFollowsTheTagRule) {
  TestDaq t("disk 3\ntag 12\ndefine spec 25\n");
  t.run();
  // The values 60000 to 60024 fit sixteen bits only without a sign, so a reader that took them as
  // signed would fail the comparison below.
  for (int i = 0; i < 25; ++i) array(t, "spec")->data[i] = static_cast<uint16_t>(60000 + i);
  t.run("save spec\nsave spec\n");
  std::string out = t.run("get x tag 12\n");
  EXPECT_NE(out.find("\nGetting file data/dsk0003/tag0012.dat as x."), std::string::npos);
  // Two saves moved the tag from 12 to 14. The get names its tag, so it leaves the 14 alone.
  EXPECT_EQ(t.d.files.current_tag, 14);
  ArrayDescriptor* x = array(t, "x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->length, 25);
  EXPECT_EQ(x->uld, 24);
  EXPECT_EQ(x->lld, 0);
  EXPECT_EQ(x->offset, 0);
  EXPECT_TRUE(std::equal(x->data, x->data + 25, array(t, "spec")->data));
  // With no tag named, get reads the current tag 13 and then advances, so the 14 below is 13 + 1
  // and not a leftover.
  t.run("tag 13\nget y\n");
  EXPECT_EQ(t.d.interp.retcode, 0);
  EXPECT_EQ(t.d.files.current_tag, 14);
  out = t.run("get x tag 12\n");
  EXPECT_NE(out.find("\nERROR(get): File x already defined."), std::string::npos);
  EXPECT_EQ(t.d.interp.retcode, 2);
  // One channel is spoiled first. Its return to 60003 proves that replace read the file again
  // instead of just reporting success.
  x->data[3] = 1;
  t.run("get x tag 12 replace\n");
  EXPECT_EQ(t.d.interp.retcode, 0);
  EXPECT_EQ(x->data[3], 60003);
  // No such file: 10, and at the keyboard the message that says so.
  t.d.platform.console.clear_captured();
  out = t.run("get z tag 99\n");
  EXPECT_EQ(t.d.interp.retcode, 10);
  EXPECT_EQ(out, "\nGetting file data/dsk0003/tag0099.dat as z.\nERROR(get): File data/dsk0003/tag0099.dat not found.\n\nDAQ> ");
}

TEST_F(SaveGetTest, ReplaceNeedsTheSameLength) {
  // The file holds channels 0 to 24, which is 25 values, and x has 24, so a difference of one is
  // enough to refuse. The get must name tag 0 because the save has moved the current tag on.
  TestDaq t("disk 0\ndefine spec 25\nsave spec\ndefine x 24\nget x tag 0 replace\n");
  std::string out = t.run();
  EXPECT_NE(out.find("\nERROR(get): File must be same length to replace.\n"), std::string::npos);
  EXPECT_EQ(t.d.interp.retcode, 14);
}

TEST_F(SaveGetTest, DamagedTextFilesAreRefusedWithoutChangingAnything) {
  std::filesystem::create_directory("data/dsk0000");
  // Each text starts with the six header numbers, of which the third and fourth are the first and
  // last channel. The count announced is last - first + 1, so "0 4" promises five values and "0 2"
  // promises three, the length of x.
  struct Case {
    const char* bytes;
    int result;
  } cases[] = {
      {"", 16},
      {" 0000000 0000000 0000000", 16},
      {" 0 0 0 4 0 0\n1 2 3", 16},          // fewer values than announced
      {" 0 0 0 2 0 0\n1 x 3", 16},          // not a number
      {" 0 0 0 2 0 0\n1 65536 3", 16},      // above a channel
      {" 0 0 5 2 0 0\n1 2 3", 16},          // first above last
      {" 0 0 0 32767 0 0\n", 12},           // 32768 channels
      {" 0 0 0 99999999999 0 0\n", 16},     // beyond 32 bits
  };
  for (const Case& c : cases) {
    write_file("data/dsk0000/tag0000.dat", c.bytes);
    // Each file is read twice, once into a new name and once over an existing array. The result
    // code checked is that of the second read; for the first, the test is that y never appears.
    TestDaq t("define x 3\nget y\nget x replace\n");
    t.run();
    EXPECT_EQ(array(t, "y"), nullptr) << c.bytes;
    EXPECT_EQ(t.d.interp.retcode, c.result) << c.bytes;
    // A get without a tag would advance on success, so a tag still at 0 shows that failed reads do
    // not count.
    EXPECT_EQ(t.d.files.current_tag, 0);
  }
  // The same layout with nothing wrong is accepted, which ties the refusals above to the damage
  // and not to the form of the file.
  write_file("data/dsk0000/tag0000.dat", " 0 0 0 2 0 0\n1 2 3");
  TestDaq t("get y\n");
  std::string out = t.run();
  EXPECT_EQ(array(t, "y")->data[2], 3) << out;
}

TEST_F(SaveGetTest, TypeFiveFromATextFileGetsTheDefaultHeader) {
  TestDaq t("disk 0\ndefine spec 10\nsave spec\nget r tag 0 type 5\nr show\n");
  std::string out = t.run();
  ArrayDescriptor* r = array(t, "r");
  ASSERT_NE(r, nullptr);
  // A text file carries no such header, so one has to be supplied. It records the path read and
  // the number of channels, 10 here.
  ASSERT_NE(r->rump_header, nullptr);
  EXPECT_STREQ(r->rump_header->filename, "data/dsk0000/tag0000.dat");
  EXPECT_NE(out.find("NPT:   10"), std::string::npos) << out;
}

TEST_F(SaveGetTest, ATextFileIntoAnExistingRumpArrayKeepsOneArrayOfThatName) {
  TestDaq t("disk 0\ndefine spec 30\nsave spec\ndefine r 10 type rump\nr mev 1.5\nget r tag 0\n");
  t.run();
  int count = 0;
  // The whole table is counted by hand, because a lookup by name would return one entry and hide a
  // duplicate.
  for (int i = 0; i < t.d.store.array_count; ++i) count += std::strcmp(t.d.store.array_table[i].name, "r") == 0;
  EXPECT_EQ(count, 1);
  ArrayDescriptor* r = array(t, "r");
  EXPECT_EQ(r->length, 30);
  // The energy set before the get survives while the length becomes the file's 30, so the channels
  // were exchanged under the old header. The value 1.5 is exact in a float, which makes plain
  // equality sound.
  EXPECT_EQ(r->rump_header->e0, 1.5f);
  EXPECT_EQ(t.d.interp.retcode, 0);
}

TEST_F(SaveGetTest, GetOfAFileNameTriesBinaryThenTheEventDirectory) {
  TestDaq t("disk 2\ndefine spec 3\nwrite spec mine\nget a mine\n");
  std::string out = t.run();
  EXPECT_NE(array(t, "a"), nullptr);
  EXPECT_EQ(t.d.files.current_tag, 0);
  // With disk 2 selected, a bare name is also looked for in data/evt0002. The header announces
  // channels 0 and 1, and the values may be separated by blanks instead of filling fixed columns.
  write_file("data/evt0002/notes", " 2 0 0 1 0 0\n7 8");
  t.run("get b notes\n");
  ASSERT_NE(array(t, "b"), nullptr);
  EXPECT_EQ(array(t, "b")->data[1], 8);
  EXPECT_EQ(t.d.files.current_tag, 0);  // a file name sets the increment to 0
  // A damaged binary file is reported and counts as a failure.
  write_file("bad.cdf", read_file("mine.cdf").substr(0, 40));
  out = t.run("get c bad.cdf\n");
  EXPECT_NE(out.find("Premature end of data file\n"), std::string::npos);
  EXPECT_EQ(t.d.interp.retcode, 15);
  EXPECT_EQ(array(t, "c"), nullptr);
}

TEST_F(SaveGetTest, AFailedReadChangesNoArray) {
  // Three blocks of channels, the last one cut short.
  TestDaq t("define spec 3000\nwrite spec whole\n");
  t.run();
  write_file("cut.cdf", read_file("whole.cdf").substr(0, read_file("whole.cdf").size() - 20));
  ArrayDescriptor* spec = array(t, "spec");
  // The file was written while the channels were still 0. Any block copied in before the cut was
  // noticed would therefore show up among the 500s.
  for (int i = 0; i < 3000; ++i) spec->data[i] = 500;
  const uint16_t* block = spec->data;
  std::string out = t.run("get spec replace cut.cdf\n");
  EXPECT_NE(out.find("Premature end of data"), std::string::npos) << out;
  // The address is compared as well as the contents: a failed read must leave the array with the
  // very storage it had.
  EXPECT_EQ(spec->data, block);
  EXPECT_EQ(spec->length, 3000);
  EXPECT_TRUE(std::all_of(spec->data, spec->data + 3000, [](uint16_t v) { return v == 500; }));
  // A whole read replaces the channels; the array keeps its place in the table.
  t.run("get spec replace whole.cdf\n");
  EXPECT_EQ(array(t, "spec"), spec);
  EXPECT_EQ(spec->data[0], 0);
}

TEST_F(SaveGetTest, AnEventFileIsTakenOnlyFromTheEventDirectory) {
  std::filesystem::create_directories("data/evt0000");
  // This is a valid two-channel spectrum, so it would be read if its path were accepted. Both
  // longer names below lead to it, one through the event directory and one directly.
  write_file("outside", " 0 0 0 1 0 0\n0000000700000008");
  TestDaq t("get a ../../outside\nget b data/evt0000/../../outside\nget c ..\n");
  std::string out = t.run();
  EXPECT_NE(out.find("\nERROR(get): Event file ../../outside is not a name inside data/evt0000.\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\nERROR(get): Event file .. is not a name inside data/evt0000.\n"), std::string::npos) << out;
  EXPECT_EQ(t.d.interp.retcode, 3);
  // No array from any of the three lines also covers the second get, whose message is not checked.
  EXPECT_EQ(t.d.store.array_count, 0);
}

TEST_F(SaveGetTest, TheTextHeaderHoldsTheTagAsItsSixteenBitValue) {
  TestDaq t("disk 1\ndefine spec 2\ntag -3\nsave spec\n");
  fix_time(t);
  t.run();
  // The header stores -3 as 65536 - 3 = 65533, while the file name keeps the sign and pads to four
  // places, giving tag-003.
  EXPECT_EQ(read_file("data/dsk0001/tag-003.dat"), " 0000001 0065533 0000000 0000001 1231114 0221320\n0000000000000000");
}

TEST_F(SaveGetTest, AScriptGetOfAMissingFileFailsWithoutAWord) {
  // Inside a script the missing file is silent, so the result code 10 is how the script learns of
  // it. The same get typed at the keyboard prints a message.
  write_file("load.daq", "get z tag 99\n&type got &retcode\n");
  TestDaq t("load\n");
  std::string out = t.run();
  EXPECT_EQ(out.find("not found"), std::string::npos) << out;
  EXPECT_NE(out.find("\ngot 10 "), std::string::npos) << out;
}

TEST_F(SaveGetTest, OverwriteQuestionWithPipedInputTakesTheNextLine) {
  // Only a single y counts as yes, in either case and with blanks around it. An empty line, a
  // whole word or a command such as "&delay 1" is taken as the answer and means no.
  const std::pair<const char*, bool> answers[] = {
      {"y", true}, {"  Y \t", true}, {"n", false}, {"&delay 1", false}, {"yes", false}, {"", false}, {"x y", false},
  };
  for (const auto& [answer, yes] : answers) {
    write_file("out.cdf", "old");
    TestDaq t(std::string("define spec 3\nwrite spec out\n") + answer + "\ntag 4\n");
    t.run();
    EXPECT_EQ(read_file("out.cdf") != "old", yes) << "'" << answer << "'";
    EXPECT_EQ(t.d.files.current_tag, 4) << "'" << answer << "'";  // the line after the answer runs
  }
}

TEST_F(SaveGetTest, GetOptionErrors) {
  // The codes are not those of save: a negative increment is 7 here and 6 there. A bad type is
  // reported under the name of define, and an overlong name is cut to its first 15 characters in
  // the message.
  struct Case {
    const char* line;
    int result;
    const char* message;
  } cases[] = {
      {"get\n", 1, "\nERROR(get): Need file name to get."},
      {"get x 3\n", 3, "\nERROR(get): Bad option '3'\n"},
      {"get x disk y\n", 4, "\nERROR(get): Bad disk number 'y'\n"},
      {"get x tag y\n", 5, "\nERROR(get): Bad tag number 'y'\n"},
      {"get x incr y\n", 6, "\nERROR(get): Bad tag number increment 'y'\n"},
      {"get x incr -2\n", 7, "\nERROR(get) bad tag number increment '-2'\n"},
      {"get x type q\n", 8, "\nERROR(define): Bad type 'q'\n"},
      {"get abcdefghijklmnopq\n", 17, "\nERROR(get): Name abcdefghijklmno... longer than 15 characters.\n"},
  };
  for (const Case& c : cases) {
    TestDaq t(c.line);
    std::string out = t.run();
    EXPECT_NE(out.find(c.message), std::string::npos) << c.line << out;
    EXPECT_EQ(t.d.interp.retcode, c.result) << c.line;
  }
}

TEST_F(SaveGetTest, WriteAsksBeforeOverwriting) {
  // Both writes use the name out without a question, because the extension depends on the kind of
  // array: out.cdf and out.rbs.
  TestDaq t("define spec 3\ndefine r 3 type rump\nwrite spec out\nwrite r out\n");
  t.run();
  EXPECT_TRUE(exists("out.cdf"));
  EXPECT_TRUE(exists("out.rbs"));
  std::string before = read_file("out.cdf");
  // Without a changed channel a second write would produce the same bytes, and overwriting could
  // not be told from refusing.
  array(t, "spec")->data[0] = 9;
  std::string out = t.run("write spec out\nxn\ntag 4\n");
  EXPECT_NE(out.find("\nERROR(write): File out.cdf already exists.\n\nOverwrite Existing File? (Y|N)"), std::string::npos);
  // The answer's line is used up; the next line runs.
  EXPECT_EQ(t.d.files.current_tag, 4);
  EXPECT_EQ(read_file("out.cdf"), before);
  t.run("write spec out\n");  // the input ends: no
  EXPECT_EQ(read_file("out.cdf"), before);
  t.run("write spec out\ny\n");
  EXPECT_NE(read_file("out.cdf"), before);
  // The undefined array is reported before any question about the existing out.cdf. A question
  // would have used up the next line, and the message about the missing path would not appear.
  out = t.run("write nothing out\nwrite spec\nwrite spec no/such/dir/f\n");
  EXPECT_NE(out.find("\nERROR(write): File nothing not defined."), std::string::npos);
  EXPECT_NE(out.find("\nERROR(write): Need a path and filename for Write."), std::string::npos);
  EXPECT_NE(out.find("\nERROR(write): invalid path no/such/dir/f.cdf.\n"), std::string::npos);
}

TEST_F(SaveGetTest, AFullDiskIsReportedNotTakenForSuccess) {
  // On Linux /dev/full opens normally and fails each write for lack of space. The link already
  // exists, so the y is needed to get past the overwrite question.
  std::filesystem::create_symlink("/dev/full", "full.cdf");
  TestDaq t("define spec 3000\nwrite spec full.cdf\ny\n");
  std::string out = t.run();
  EXPECT_NE(out.find("ERROR: Bad write to disk file\n"), std::string::npos) << out;
}

TEST_F(SaveGetTest, TextFilesRoundTripThroughTheParser) {
  std::vector<uint16_t> values(25);
  for (int i = 0; i < 25; ++i) values[i] = static_cast<uint16_t>(i * 2621);
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  write_text_header(f, {1, 2, 0, 24, 3, 4});
  write_text_values(f, values.data(), 25);
  // The memory stream settles its buffer and size only when flushed or closed, so closing comes
  // before parsing. The buffer then belongs to the test, which frees it.
  std::fclose(f);
  TextSpectrum back;
  EXPECT_EQ(parse_text_spectrum(text, size, back), TextError::none);
  EXPECT_EQ(back.values, values);
  EXPECT_NE(text[size - 1], '\n');
  std::free(text);
}

}  // namespace
}  // namespace daq::test
