// The safe writer makes what it writes durable: the file is synced before it is linked into
// place and its folder after, once per folder for the files of one command (save *, the
// recovery folder). The syncs are seen through a shim around fsync, linked into the tests in
// place of the C library's (-Wl,--wrap=fsync), which can also make them fail.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "files/files_fixture.h"
#include "files/recovery.h"
#include "files/safe_file.h"
#include "platform/png_file.h"

namespace {

struct Sync {
  bool folder;
  ino_t inode;
};
std::vector<Sync>* g_syncs = nullptr;  // recorded while a test looks
int g_fail_with = 0;                   // the error every sync gives, when set

}  // namespace

extern "C" int __real_fsync(int fd);
extern "C" int __wrap_fsync(int fd) {
  if (g_syncs) {
    struct stat st;
    if (fstat(fd, &st) == 0) g_syncs->push_back({S_ISDIR(st.st_mode), st.st_ino});
  }
  if (g_fail_with) {
    errno = g_fail_with;
    return -1;
  }
  return __real_fsync(fd);
}

namespace daq::test {
namespace {

class SafeFileSync : public FilesTest {
 public:
  void SetUp() override {
    FilesTest::SetUp();
    g_syncs = &syncs;
  }
  void TearDown() override {
    g_syncs = nullptr;
    g_fail_with = 0;
    FilesTest::TearDown();
  }
  static ino_t inode(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  int folder_syncs(const std::string& folder) const {
    int n = 0;
    for (const Sync& s : syncs) n += s.folder && s.inode == inode(folder);
    return n;
  }
  int file_syncs() const {
    int n = 0;
    for (const Sync& s : syncs) n += !s.folder;
    return n;
  }
  std::vector<Sync> syncs;
};

TEST_F(SafeFileSync, TheFileIsSyncedBeforeItsNameAndTheFolderAfter) {
  SafeFile f;
  ASSERT_TRUE(f.open("data/new.dat"));
  std::fputs("channels", f.file());
  ASSERT_TRUE(f.commit());
  ASSERT_EQ(syncs.size(), 2u);
  EXPECT_FALSE(syncs[0].folder);  // the file, under its temporary name
  EXPECT_TRUE(syncs[1].folder);
  EXPECT_EQ(syncs[1].inode, inode("data"));  // then the folder that holds the new name
  EXPECT_EQ(syncs[0].inode, inode("data/new.dat"));
}

TEST_F(SafeFileSync, AFailedSyncLeavesNothingInPlace) {
  g_fail_with = EIO;
  SafeFile f;
  ASSERT_TRUE(f.open("data/new.dat"));
  std::fputs("channels", f.file());
  EXPECT_FALSE(f.commit());
  EXPECT_EQ(f.error(), EIO);
  EXPECT_FALSE(exists("data/new.dat"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("data"), {}), 0);  // no temporary left
}

// save * writes an event file for each buffer into one folder: each file is synced, the
// folder once. The recovery folder likewise.
TEST_F(SafeFileSync, ACommandSyncsEachFolderOnce) {
  TestDaq t("disk 1\ndefine e1 40 type 10\ndefine e2 40 type 20\ndefine e3 40 type 30\n");
  t.run();
  auto fill = [&] {
    for (const char* name : {"e1", "e2", "e3"}) {
      ArrayDescriptor& a = t.d.store.array_table[find_array(t.d.store, name)];
      a.data[0] = 1;
      a.data[1] = 0x1005;
    }
  };
  fill();
  syncs.clear();
  std::string out = t.run("save *\n");
  EXPECT_EQ(file_syncs(), 3) << out;
  EXPECT_EQ(folder_syncs("data/evt0001"), 1) << out;

  fill();  // the save has emptied them
  syncs.clear();
  RecoveryReport r = write_recovery(t.d);
  ASSERT_EQ(r.arrays, 3) << r.error;
  EXPECT_EQ(file_syncs(), 7);  // three arrays, three event files, the index
  EXPECT_EQ(folder_syncs(r.folder), 1);
  EXPECT_EQ(folder_syncs("data"), 1);  // the folder's own name
}

// A picture snapshot is put in place the same way: the file synced, then its folder.
TEST_F(SafeFileSync, ASnapshotIsSyncedAndItsFolder) {
  std::vector<uint8_t> pixels(16 * 8, 3);
  std::string error;
  ASSERT_TRUE(write_png("data/shot.png", pixels.data(), 16, 8, error)) << error;
  ASSERT_EQ(syncs.size(), 2u);
  EXPECT_EQ(syncs[0].inode, inode("data/shot.png"));
  EXPECT_TRUE(syncs[1].folder);
  EXPECT_EQ(syncs[1].inode, inode("data"));
}

}  // namespace
}  // namespace daq::test
