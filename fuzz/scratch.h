#pragma once
// The scratch folder of a fuzz target: its working directory and system folder, emptied for
// every input, so what one input writes never reaches the next or anything outside.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace daq::fuzz {

// Makes the folder, goes into it and points the system's folders at it. The folder goes
// when the run ends normally; after a crash it stays, with what the input had written.
inline std::string enter_scratch() {
  static char dir[] = "/tmp/daq-fuzz-XXXXXX";
  std::string path = mkdtemp(dir);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  });
  std::filesystem::current_path(path);
  setenv("HOME", path.c_str(), 1);
  setenv("DAQ_ROOT", (path + "/root").c_str(), 1);
  setenv("DAQ_DISPLAY", "none", 1);
  setenv("DAQ_FIXED_TIME", "1700000000", 1);
  setenv("PAGER", "cat", 1);
  setenv("TERM", "dumb", 1);
  unsetenv("DAQ_LAB");
  unsetenv("DAQ_HW");
  unsetenv("DAQ_COM1");
  unsetenv("DAQ_COM2");
  unsetenv("RAMD");
  unsetenv("DAQDIR");
  return path;
}

// Empties the folder, leaving data/ and root/sys/.
inline void clear_scratch() {
  for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e.path());
  std::filesystem::create_directories("data");
  std::filesystem::create_directories("root/sys");
}

// The input as text in which no path can leave the scratch folder: separators become '_'.
inline std::string confined_text(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (char& c : text)
    if (c == '/' || c == '\\') c = '_';
  return text;
}

}  // namespace daq::fuzz
