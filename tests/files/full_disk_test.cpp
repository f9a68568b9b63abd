// Files on a full or failing disk: nothing half-written is ever left under a final name, the
// failure is reported with the system's reason, the tag or the sequence number does not
// advance and the data stay in memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "files/files_fixture.h"
#include "files/run_log.h"
#include "files/safe_file.h"
#include "goni/position_file.h"

namespace daq::test {
namespace {

using FullDiskTest = FilesTest;

ArrayDescriptor& array(TestDaq& t, const char* name) { return t.d.store.array_table[find_array(t.d.store, name)]; }

void write_text(SafeFile& f, size_t bytes) {
  std::string block(1000, 'x');
  for (size_t n = 0; n < bytes; n += block.size()) std::fputs(block.c_str(), f.file());
}

TEST_F(FullDiskTest, SafeFileIsWholeUnderItsNameOrNotThere) {
  SafeFile f;
  ASSERT_TRUE(f.open("new.dat"));
  std::fputs("channels", f.file());
  EXPECT_FALSE(exists("new.dat"));  // under a temporary name until it is whole
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(read_file("new.dat"), "channels");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 2);  // data/ and new.dat

  EXPECT_FALSE(f.open("new.dat"));
  EXPECT_EQ(f.error(), EEXIST);
  ASSERT_TRUE(f.open("new.dat", true));
  std::fputs("replaced", f.file());
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(read_file("new.dat"), "replaced");

  {  // dropped without a commit: nothing is left
    SafeFile dropped;
    ASSERT_TRUE(dropped.open("dropped.dat"));
    std::fputs("half", dropped.file());
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 2);

  // A device is written directly and never replaced; its failure has the system's reason.
  std::filesystem::create_symlink("/dev/full", "full.dat");
  ASSERT_TRUE(f.open("full.dat", true));
  std::fputs("lost", f.file());
  EXPECT_FALSE(f.commit());
  EXPECT_EQ(f.error(), ENOSPC);
  EXPECT_TRUE(std::filesystem::is_symlink("full.dat"));

  // So is a pipe; one that nobody reads is an error at once, not a wait for ever.
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  EXPECT_FALSE(f.open("pipe", true));
  EXPECT_EQ(f.error(), ENXIO);
  int reader = ::open("pipe", O_RDONLY | O_NONBLOCK);
  ASSERT_TRUE(f.open("pipe", true));
  std::fputs("through", f.file());
  ASSERT_TRUE(f.commit());
  char got[16] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 7);
  EXPECT_STREQ(got, "through");
  ::close(reader);
  struct stat st;
  EXPECT_TRUE(stat("pipe", &st) == 0 && S_ISFIFO(st.st_mode));
}

TEST_F(FullDiskTest, SafeFileOnAFullDisk) {
  SmallDisk disk("small", 32 * 1024);
  SKIP_UNLESS_MOUNTED(disk);
  write_file("small/keep.dat", "old");
  SafeFile f;
  ASSERT_TRUE(f.open("small/big.dat"));
  write_text(f, 100 * 1024);
  EXPECT_FALSE(f.commit());
  EXPECT_EQ(f.error(), ENOSPC);
  ASSERT_TRUE(f.open("small/keep.dat", true));
  write_text(f, 100 * 1024);
  EXPECT_FALSE(f.commit());
  EXPECT_EQ(read_file("small/keep.dat"), "old");
  EXPECT_EQ(disk.files(), std::vector<std::string>{"keep.dat"});  // no temporary file left
}

TEST_F(FullDiskTest, SaveAndGetOnAFullDisk) {
  SmallDisk disk("data", 64 * 1024);
  SKIP_UNLESS_MOUNTED(disk);
  TestDaq t("disk 0\ndefine spec 3000\ndefine r 3000 type rump\n");
  t.run();
  for (const char* name : {"spec", "r"})
    for (int i = 0; i < 3000; ++i) array(t, name).data[i] = static_cast<uint16_t>(i * 7);
  disk.fill();
  std::string out = t.run("save spec\n");
  EXPECT_NE(out.find("\nERROR(save): Bad write to data/dsk0000/tag0000.dat\n             Error 28 (No space left on "
                     "device)\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(t.d.interp.retcode, 7);
  out = t.run("save r\nwrite spec data/out\n");
  EXPECT_NE(out.find("\nERROR(save): Bad write to data/dsk0000/tag0000.rbs\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nERROR(write): Bad write to data/out.cdf\n"), std::string::npos) << out;
  EXPECT_EQ(t.d.files.current_tag, 0);  // no tag used up
  EXPECT_EQ(array(t, "spec").data[2999], static_cast<uint16_t>(2999 * 7));
  // Nothing half-written, no temporary file; the log is there, without the failed entries.
  EXPECT_EQ(disk.files(), std::vector<std::string>{"daq.log"});
  EXPECT_EQ(read_file("data/dsk0000/daq.log"), "");

  disk.make_room();
  t.run("save spec\nsave r\n");
  EXPECT_EQ(t.d.files.current_tag, 2);
  t.run("get back tag 0\n");
  EXPECT_EQ(array(t, "back").data[2999], static_cast<uint16_t>(2999 * 7));
  EXPECT_TRUE(exists("data/dsk0000/tag0001.rbs"));
}

TEST_F(FullDiskTest, EventFilesOnAFullDisk) {
  SmallDisk disk("data", 64 * 1024);
  SKIP_UNLESS_MOUNTED(disk);
  TestDaq t("disk 0\ndefine ev 4000 type 10\n");
  t.run();
  ArrayDescriptor& ev = array(t, "ev");
  for (int i = 1; i <= 3999; ++i) ev.data[i] = static_cast<uint16_t>(0x1000 + i % 4096);
  ev.data[0] = 3999;
  disk.fill();
  std::string out = t.run("save *\n");
  EXPECT_NE(out.find("\nERROR(evsave): Bad write to data/evt0000/ev.010\n             Error 28 (No space left on "
                     "device)\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(t.d.interp.retcode, 4);
  EXPECT_EQ(ev.type, 10);
  EXPECT_EQ(ev.data[0], 3999);
  EXPECT_EQ(ev.data[3999], 0x1000 + 3999 % 4096);
  EXPECT_FALSE(exists("data/evt0000/ev.010"));
  disk.make_room();
  t.run("save *\n");
  EXPECT_EQ(t.d.interp.retcode, 0);
  EXPECT_EQ(ev.type, 11);
  EXPECT_EQ(read_file("data/evt0000/ev.010").size(), 49u + 4000 * 8 + 400);
}

TEST_F(FullDiskTest, ALogLineIsWrittenWholeOrNotAtAll) {
  SmallDisk disk("data", 64 * 1024);
  SKIP_UNLESS_MOUNTED(disk);
  TestDaq t("disk 0\n");
  t.run();
  // The log ends 3 bytes short of a page: the disk takes only those 3 of the next line.
  const std::string before(4096 - 3, 'l');
  write_file("data/dsk0000/daq.log", before);
  disk.fill();
  std::string out = t.run("&log important message\n");
  EXPECT_NE(out.find("\nWarning(save): Cannot write log file data/dsk0000/daq.log\n             Error 28 (No space "
                     "left on device)\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(read_file("data/dsk0000/daq.log"), before);
  disk.make_room();
  t.run("&log important message\n");
  EXPECT_EQ(read_file("data/dsk0000/daq.log"), before + "\nimportant message ");
}

TEST_F(FullDiskTest, ThePositionFileStaysWholeOnAFullDisk) {
  SmallDisk disk("root", 16 * 1024);
  SKIP_UNLESS_MOUNTED(disk);
  std::string saved = getenv("DAQ_ROOT") ? getenv("DAQ_ROOT") : "";
  setenv("DAQ_ROOT", (dir_ + "/root").c_str(), 1);
  std::filesystem::create_directories("root/sys");
  write_file("root/sys/gonipos.dat", "1 2 3 4 5 6 \n 0 1");
  disk.fill();
  TestDaq t;
  t.d.goni.goni_position[0] = 401;
  write_position_file(t.d);
  std::fflush(t.d.console_out());
  EXPECT_NE(t.output().find("\nCannot write output file " + dir_ +
                            "/root/sys/gonipos.dat\n             Error 28 (No space left on device)\n"),
            std::string::npos)
      << t.output();
  EXPECT_EQ(read_file("root/sys/gonipos.dat"), "1 2 3 4 5 6 \n 0 1");
  EXPECT_EQ(disk.files(), std::vector<std::string>{"gonipos.dat"});
  if (saved.empty()) unsetenv("DAQ_ROOT");
  else setenv("DAQ_ROOT", saved.c_str(), 1);
}

}  // namespace
}  // namespace daq::test
