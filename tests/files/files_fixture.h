#pragma once
// A test of the data files runs in a fresh working directory holding an empty data/, with a
// fixed clock for the stamps in headers; the directory is removed afterwards.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_daq.h"

namespace daq::test {

class FilesTest : public ::testing::Test {
 public:
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    char pattern[] = "/tmp/daq-files-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::filesystem::current_path(dir_);
    std::filesystem::create_directory("data");
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    std::filesystem::current_path(saved_);
    std::filesystem::remove_all(dir_);
  }

  // A system with the fixed time 2023-11-14 22:13:20 UTC.
  static void fix_time(TestDaq& t) { t.d.files.fixed_time = 1700000000; }

  static std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static bool exists(const std::string& path) { return std::filesystem::exists(path); }

  std::filesystem::path saved_;
  std::string dir_;
};

// A small file system of its own (a tmpfs of a few pages) mounted on a folder for the test,
// to see what the system does when the disk is full. Mounting needs the privilege to; where
// it is not allowed, mounted() is false and the test is skipped with a message.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, size_t bytes) : folder_(folder) {
    std::filesystem::create_directories(folder);
    std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0) mounted_ = true;
    else why_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  // Fills the disk with the file filler: every later write that needs a new page fails.
  void fill() const {
    std::ofstream f(folder_ + "/filler", std::ios::binary);
    std::string page(4096, 'f');
    while (f.write(page.data(), static_cast<std::streamsize>(page.size())) && f.flush()) {
    }
  }
  void make_room() const { std::filesystem::remove(folder_ + "/filler"); }
  // Names in the folder (and below) other than the filler: what a failed write left behind.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder_))
      if (e.is_regular_file() && e.path().filename() != "filler") names.push_back(e.path().filename().string());
    return names;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string why_;
};

#define SKIP_UNLESS_MOUNTED(disk) \
  if (!(disk).mounted()) GTEST_SKIP() << "cannot mount a small file system here (" << (disk).why() << ")"

}  // namespace daq::test
