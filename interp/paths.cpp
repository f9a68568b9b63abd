/*
 * Builds host paths from environment variables read afresh on each call, and finds scripts by
 * trying candidate paths in order until one loads.
 */
#include "interp/paths.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/input.h"

namespace daq {

namespace {
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
bool is_dir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

std::string daq_root() {
  std::string root = env("DAQ_ROOT");
  if (!root.empty()) return root;
  // An empty DAQ_ROOT counts as unset; without HOME as well, the root becomes "/daq".
  return env("HOME") + "/daq";
}

std::string system_dir() { return daq_root() + "/sys"; }

std::string help_dir() {
  std::string dir = daq_root() + "/help";
  if (is_dir(dir)) return dir;
  return std::string(DAQ_SHIPPED_DIR) + "/help";
}

// Only separators change: a drive prefix such as "c:" stays in the result.
std::string host_path(const std::string& dos_path) {
  std::string p = dos_path;
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

bool find_script(const std::string& word, std::string& path, std::string& text) {
  // Slot order is search order: a script in the current directory hides a system one of the same
  // name.
  std::string candidates[4] = {word + ".daq", "", "", system_dir() + "/" + word + ".daq"};
  // A search step whose variable is not set is skipped.
  if (std::string ramd = env("RAMD"); !ramd.empty()) candidates[1] = ramd + "/sys/" + word + ".daq";
  if (std::string dir = env("DAQDIR"); !dir.empty()) candidates[2] = dir + "/" + word + ".daq";
  for (const std::string& c : candidates) {
    if (c.empty()) continue;
    if (TextInput::load(c, text)) {
      path = c;
      return true;
    }
  }
  return false;
}

}  // namespace daq
