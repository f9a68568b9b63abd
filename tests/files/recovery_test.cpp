// The recovery folder: every array that holds counts, in a file that get reads back, with an
// index; nothing else written and nothing replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include "files/files_fixture.h"
#include "files/recovery.h"

namespace daq::test {
namespace {

using Recovery = FilesTest;

ArrayDescriptor& array(TestDaq& t, const char* name) { return t.d.store.array_table[find_array(t.d.store, name)]; }

std::vector<uint16_t> channels(const ArrayDescriptor& a) { return {a.data, a.data + a.length}; }

TEST_F(Recovery, EveryArrayWithCountsIsReadBackByGet) {
  TestDaq t(
      "define spec 1000\ndefine pair 4096 type 1\ndefine r 512 type rump\ndefine ev 40 type 10\n"
      "define empty 100\nlearn mac\nq\n#\ndefine a*b 5\ndefine A_b 5\n");
  fix_time(t);
  t.run();
  for (int i = 0; i < 1000; ++i) array(t, "spec").data[i] = static_cast<uint16_t>(i * 37 % 5000);
  array(t, "pair").data[4095] = 65535;
  array(t, "r").data[7] = 3;
  ArrayDescriptor& ev = array(t, "ev");
  for (uint16_t w : {0x1005, 0x3123, 0x2000}) ev.data[++ev.data[0]] = w;
  array(t, "a*b").data[0] = 1;
  array(t, "A_b").data[4] = 2;

  RecoveryReport r = write_recovery(t.d);
  EXPECT_EQ(r.folder, "data/recovery-20231114-221320");
  EXPECT_EQ(r.arrays, 6);
  EXPECT_EQ(r.failures, 0) << r.error;
  EXPECT_EQ(read_file(r.folder + "/index.txt"),
            "spec.cdf spec 0 1000 2416500\n"
            "pair.cdf pair 1 4096 65535\n"
            "r.rbs r 5 512 3\n"
            "ev.cdf ev 10 40 24875 ev.010\n"
            "a_b.cdf a*b 0 5 1\n"
            "A_b~2.cdf A_b 0 5 2\n");
  // The event file as the event-file save writes one.
  EXPECT_EQ(read_file(r.folder + "/ev.010"),
            " 0000000 0000010 0000000 0000003 1231114 0221320\n00000003000041010001257900008192");
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(r.folder)) files += e.is_regular_file();
  EXPECT_EQ(files, 8);

  TestDaq back;
  std::string out = back.run("get spec " + r.folder + "/spec.cdf\nget pair " + r.folder + "/pair\nget r " +
                             r.folder + "/r.rbs\nget ev " + r.folder + "/ev.cdf\nget ab " + r.folder +
                             "/A_b~2.cdf\n");
  for (const char* name : {"spec", "pair", "r", "ev"})
    EXPECT_EQ(channels(array(back, name)), channels(array(t, name))) << name << out;
  EXPECT_EQ(channels(array(back, "ab")), channels(array(t, "A_b")));
  EXPECT_EQ(array(back, "r").type, kRump);

  // A second recovery in the same second gets a folder of its own; its event file is in
  // hexadecimal when the handler flags ask for it, as the event-file save writes it then.
  t.d.acq.flags |= 0x100;  // the flag of hexadecimal event files
  EXPECT_EQ(write_recovery(t.d).folder, "data/recovery-20231114-221320-2");
  EXPECT_EQ(read_file("data/recovery-20231114-221320-2/ev.010"),
            " 0000000 0000010 0000000 0000003 1231114 0221320\n0003100531232000");
}

TEST_F(Recovery, NothingToWriteMakesNoFolderAndAMissingDataFolderIsMade) {
  TestDaq t("define spec 10\nlearn mac\nq\n#\n");
  t.run();
  EXPECT_EQ(write_recovery(t.d).folder, "");
  EXPECT_TRUE(std::filesystem::is_empty("data"));
  std::filesystem::remove("data");
  array(t, "spec").data[9] = 1;
  RecoveryReport r = write_recovery(t.d);
  EXPECT_TRUE(exists(r.folder + "/spec.cdf")) << r.error;
}

TEST_F(Recovery, AFolderThatCannotBeMadeIsReported) {
  std::filesystem::remove("data");
  write_file("data", "a file");
  TestDaq t("define spec 10\n");
  t.run();
  t.d.files.recovery_fallbacks.clear();  // data/ alone
  array(t, "spec").data[0] = 1;
  RecoveryReport r = write_recovery(t.d);
  EXPECT_EQ(r.folder, "");
  EXPECT_NE(r.error.find("Not a directory"), std::string::npos) << r.error;
}

// A recovery folder on a full disk: what data/ cannot take goes to the next place (the home
// folder, then /tmp), each folder that holds an array has its index, and the message says
// exactly what went where.
TEST_F(Recovery, AFullDiskSendsTheArraysToTheNextPlace) {
  struct Case {
    const char* what;
    bool data_full, home_full, big_array;
    const char* message;  // with @H for the home folder, @T for the last place
  } cases[] = {
      {"data full", true, false, false,
       "\nSIGTERM: the session ends; 2 arrays are written to @H/daq-recovery-20231114-221320/ (listed in index.txt).\n"},
      {"data and home full", true, true, false,
       "\nSIGTERM: the session ends; 2 arrays are written to @T/daq-recovery-20231114-221320/ (listed in index.txt).\n"},
      {"the big array only", false, false, true,
       "\nSIGTERM: the session ends; 1 array is written to data/recovery-20231114-221320/ (listed in index.txt), "
       "1 array written to @T/daq-recovery-20231114-221320/ (listed in index.txt).\n"},  // too big for home too
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all("data");
    std::filesystem::remove_all("home");
    std::filesystem::remove_all("last");
    std::filesystem::create_directory("last");
    SmallDisk data("data", 64 * 1024);
    SKIP_UNLESS_MOUNTED(data);
    SmallDisk home("home", 64 * 1024);
    SKIP_UNLESS_MOUNTED(home);
    if (c.data_full) data.fill();
    if (c.home_full) home.fill();
    TestDaq t("define small 10\ndefine big 32767\n");
    fix_time(t);
    t.run();
    const std::string H = dir_ + "/home", T = dir_ + "/last";
    t.d.files.recovery_fallbacks = {H, T};
    array(t, "small").data[3] = 7;
    for (int i = 0; i < 32767; ++i) array(t, "big").data[i] = static_cast<uint16_t>(i * 7919 + (c.big_array ? 1 : 0));
    if (!c.big_array)
      for (int i = 0; i < 32767; ++i) array(t, "big").data[i] = i < 5 ? 1 : 0;  // compresses to little
    RecoveryReport r = write_recovery(t.d);
    std::string expected = c.message;
    for (auto [mark, path] : {std::pair{"@H", H}, std::pair{"@T", T}})
      for (size_t at; (at = expected.find(mark)) != std::string::npos;) expected.replace(at, 2, path);
    EXPECT_EQ(recovery_message(r, "SIGTERM"), expected) << c.what << " " << r.error;
    EXPECT_EQ(r.unwritten, 0) << c.what;
    // Every array is read back from the folder its index names.
    int listed = 0;
    for (const RecoveryPlace& p : r.places) {
      std::istringstream index(read_file(p.folder + "/index.txt"));
      for (std::string file, name; index >> file >> name; index.ignore(1000, '\n')) {
        TestDaq back;
        back.run("get " + name + " " + p.folder + "/" + file + "\n");
        EXPECT_EQ(channels(array(back, name.c_str())), channels(array(t, name.c_str()))) << c.what << name;
        ++listed;
      }
    }
    EXPECT_EQ(listed, 2) << c.what;
    // A folder that took nothing is not left behind.
    if (c.data_full) {
      for (const auto& e : std::filesystem::directory_iterator("data")) {
        EXPECT_EQ(e.path().filename().string().rfind("recovery-", 0), std::string::npos) << c.what;
      }
    }
  }
  std::filesystem::remove_all("last");
}

// Written nowhere: the message never says an array was written.
TEST_F(Recovery, NothingWrittenIsSaidSo) {
  std::filesystem::remove("data");
  SmallDisk data("data", 16 * 1024);
  SKIP_UNLESS_MOUNTED(data);
  data.fill();
  TestDaq t("define spec 100\n");
  t.run();
  t.d.files.recovery_fallbacks.clear();
  array(t, "spec").data[0] = 1;
  RecoveryReport r = write_recovery(t.d);
  EXPECT_EQ(r.arrays, 0);
  EXPECT_EQ(r.unwritten, 1);
  EXPECT_NE(r.error.find("No space left on device"), std::string::npos) << r.error;
  EXPECT_EQ(recovery_message(r, "SIGHUP"), "\nSIGHUP: the session ends; 1 array with counts could not be written anywhere.\n");
}

TEST(RecoveryFileName, PlainAndUnique) {
  EXPECT_EQ(recovery_file_name("det0", ""), "det0");
  EXPECT_EQ(recovery_file_name("../x", ""), "_._x");
  EXPECT_EQ(recovery_file_name(".hidden", ""), "_hidden");
  EXPECT_EQ(recovery_file_name("a.b", ""), "a.b");
  EXPECT_EQ(recovery_file_name("", ""), "_");
  EXPECT_EQ(recovery_file_name("Det0", "x\ndet0\n"), "Det0~2");
  EXPECT_EQ(recovery_file_name("det0", "det0\ndet0~2\n"), "det0~3");
}

}  // namespace
}  // namespace daq::test
