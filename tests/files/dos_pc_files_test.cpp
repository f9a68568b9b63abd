// The lab's files as its DOS PC leaves them: CR-LF line ends, a final Ctrl-Z, upper-case
// names from a FAT disk. They are used unchanged.
#include <gtest/gtest.h>

#include "files/files_fixture.h"

namespace daq::test {
namespace {

using DosPcFiles = FilesTest;

ArrayDescriptor* array(TestDaq& t, const char* name) {
  int i = find_array(t.d.store, name);
  return i < 0 ? nullptr : &t.d.store.array_table[i];
}

TEST_F(DosPcFiles, ScriptsWithDosLineEndsAndUpperCaseNames) {
  write_file("$IPL.DAQ", "define a 10\r\n&type started\r\n\x1a\r\ndefine junk 1\r\n");
  write_file("SETUP.DAQ", "define b 20 clear 3\r\n&type done\r\n");
  TestDaq t("setup\n");
  t.d.interp.ipl_done = false;  // the start-up script of this folder runs
  std::string out = t.run();
  ASSERT_NE(array(t, "a"), nullptr);
  EXPECT_EQ(array(t, "a")->length, 10);
  EXPECT_EQ(array(t, "junk"), nullptr);  // after the Ctrl-Z: the end of the file
  ASSERT_NE(array(t, "b"), nullptr);
  EXPECT_EQ(array(t, "b")->data[19], 3);
  EXPECT_NE(out.find("\nstarted "), std::string::npos) << out;
  EXPECT_NE(out.find("\ndone "), std::string::npos) << out;
  EXPECT_EQ(out.find('\r'), std::string::npos) << out;
}

TEST_F(DosPcFiles, SpectraAndEventFilesInUpperCaseFoldersWithDosLineEnds) {
  std::filesystem::create_directories("data/DSK0003");
  std::filesystem::create_directories("data/EVT0003");
  write_file("data/DSK0003/TAG0012.DAT",
             " 0000003 0000012 0000000 0000011 1231114 0221320\r\n"
             "00000001000000020000000300000004000000050000000600000007000000080000000900000010\r\n"
             "0000001100000012\x1a");
  write_file("data/EVT0003/RUN1.010", " 0000003 0000010 0000000 0000002 1231114 0221320\r\n000000020000409700004098");
  TestDaq t("disk 3\nget x tag 12\nget ev run1.010\ntag 13\nsave x\n");
  std::string out = t.run();
  // The folder found is disk 3's: it already exists, and files are saved into it under the
  // system's own names.
  EXPECT_NE(out.find("\nDirectory data/DSK0003 already exists"), std::string::npos) << out;
  EXPECT_NE(out.find("\nDirectory data/EVT0003 already exists"), std::string::npos) << out;
  ASSERT_NE(array(t, "x"), nullptr);
  EXPECT_EQ(array(t, "x")->length, 12);
  EXPECT_EQ(array(t, "x")->data[11], 12);
  ASSERT_NE(array(t, "ev"), nullptr);
  EXPECT_EQ(array(t, "ev")->data[2], 4098);
  EXPECT_TRUE(exists("data/DSK0003/tag0013.dat"));
  EXPECT_FALSE(exists("data/dsk0003"));
  EXPECT_NE(read_file("data/DSK0003/daq.log").find("Saving x as file data/DSK0003/tag0013.dat."), std::string::npos);
  // A file that exists under another case is not saved over.
  write_file("data/DSK0003/TAG0014.DAT", "kept");
  out = t.run("save x\n");
  EXPECT_NE(out.find("\nERROR(save): File data/DSK0003/TAG0014.DAT already exists.\n"), std::string::npos) << out;
  EXPECT_EQ(read_file("data/DSK0003/TAG0014.DAT"), "kept");
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Two names that differ only in case and neither exact: each command names the clash once,
// itself, does nothing, and ends with its prompt as any failed command does.
TEST_F(DosPcFiles, TwoNamesThatDifferOnlyInCaseAreAnError) {
  std::filesystem::create_directories("data/DSK0004");
  std::filesystem::create_directories("data/Dsk0004");
  write_file("Go.daq", "define one 1\n");
  write_file("GO.DAQ", "define two 1\n");
  TestDaq t("disk 4\ndefine x 5\n");
  t.run();
  const std::string folders = "Names data/DSK0004 and data/Dsk0004 differ only in case.\n";
  struct Case {
    const char* line;
    std::string message;
  } cases[] = {
      {"save x\n", "\nERROR(save): " + folders},
      {"get y tag 1\n", "\nERROR(get): " + folders},
      {"&log \"run 5 starts\"\n", "\nERROR(save): " + folders},
      {"go\n", "\nERROR(command): Names GO.DAQ and Go.daq differ only in case.\n"},
  };
  for (const Case& c : cases) {
    t.d.platform.console.clear_captured();
    std::string out = t.run(c.line);
    EXPECT_EQ(occurrences(out, "differ only in case"), 1u) << c.line << out;
    EXPECT_EQ(out.rfind(c.message + "\nDAQ> "), out.size() - c.message.size() - 6) << c.line << out;
    EXPECT_EQ(out.find("Error 17"), std::string::npos) << c.line << out;
  }
  EXPECT_EQ(array(t, "one"), nullptr);
  EXPECT_EQ(array(t, "two"), nullptr);
  EXPECT_EQ(array(t, "y"), nullptr);
  EXPECT_EQ(t.d.files.current_tag, 0);
}

// Beside a name of another case, the exact name is taken without a word.
TEST_F(DosPcFiles, TheExactNameWinsOverOneOfAnotherCase) {
  std::filesystem::create_directories("data/dsk0009");
  std::filesystem::create_directories("data/DSK0009");
  write_file("go.daq", "define one 1\n");
  write_file("GO.DAQ", "define two 1\n");
  TestDaq t("disk 9\ndefine x 5\nsave x\n&log \"noted\"\ngo\n");
  std::string out = t.run();
  EXPECT_EQ(out.find("differ only in case"), std::string::npos) << out;
  EXPECT_TRUE(exists("data/dsk0009/tag0000.dat"));
  EXPECT_NE(read_file("data/dsk0009/daq.log").find("noted"), std::string::npos);
  EXPECT_NE(array(t, "one"), nullptr);
  EXPECT_EQ(array(t, "two"), nullptr);
}

}  // namespace
}  // namespace daq::test
