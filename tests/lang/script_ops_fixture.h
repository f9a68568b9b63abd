#pragma once
// Runs scripts the way an operator does: the script is a file "t.daq" in a fresh working
// folder and the keyboard line "t ..." starts it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_daq.h"

namespace daq::test {

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/daq_script_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    old_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
  }

  void write_file(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(name).parent_path().empty()
                                            ? std::filesystem::path(".")
                                            : std::filesystem::path(name).parent_path());
    std::ofstream(name, std::ios::binary) << text;
  }

  // Runs script as t.daq from the keyboard line call; the rest of keyboard follows it as
  // console input. Returns what the script wrote (the keyboard's prompts taken off).
  std::string run_script(const std::string& script, const std::string& call = "t",
                         const std::string& keyboard = "") {
    write_file("t.daq", script);
    std::string all = t.run(call + "\n" + keyboard);
    const std::string start = "daq>(t.daq)";
    size_t from = all.find(start);
    if (from == std::string::npos) return all;
    all.erase(0, from + start.size());
    const std::string end = "\n\nDAQ> ";
    size_t to = all.rfind(end);
    if (to != std::string::npos && keyboard.empty()) all.erase(to);
    return all;
  }

  TestDaq t;
  std::filesystem::path dir_, old_dir_;
};

}  // namespace daq::test
