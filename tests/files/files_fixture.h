#pragma once
// A test of the data files runs in a fresh working directory holding an empty data/, with a
// fixed clock for the stamps in headers; the directory is removed afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace daq::test
