/*
 * Builds host paths from environment variables and DOS-style names: candidates are joined with
 * slashes and resolved by find_host_path, and find_script tries the folders of script_folders in
 * order until one file loads.
 */
#include "platform/paths.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/input.h"

namespace daq {

namespace {
// Unset and set-but-empty variables both give "", so callers need only test for empty.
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
  return env("HOME") + "/daq";
}

HostPath system_dir() { return find_host_path(daq_root() + "/sys"); }

HostPath help_dir() {
  HostPath dir = find_host_path(daq_root() + "/help");
  // A name clash or a plain file called help also leads to the shipped pages.
  if (dir.ok() && is_dir(dir.path)) return dir;
  return {std::string(DAQ_SHIPPED_DIR) + "/help", {}};
}

HostPath host_path(const std::string& dos_path) {
  std::string p = dos_path;
  for (char& c : p)
    if (c == '\\') c = '/';
  return find_host_path(p);
}

std::vector<std::string> script_folders() {
  std::vector<std::string> folders = {""};
  // A search step whose variable is not set is skipped.
  if (std::string ramd = env("RAMD"); !ramd.empty()) folders.push_back(ramd + "/sys");
  if (std::string dir = env("DAQDIR"); !dir.empty()) folders.push_back(dir);
  folders.push_back(daq_root() + "/sys");
  return folders;
}

bool find_script(const std::string& word, std::string& path, std::string& text, HostPath* clash) {
  for (const std::string& folder : script_folders()) {
    // The empty folder gets no slash: "scan" gives "scan.daq", where "/scan.daq" would look in the
    // root directory.
    const std::string c = folder.empty() ? word + ".daq" : folder + "/" + word + ".daq";
    HostPath found = find_host_path(c);
    if (!found.ok()) {
      // Written only here; after an ordinary miss clash keeps the caller's value.
      if (clash) *clash = found;
      return false;
    }
    if (TextInput::load(found.path, text)) {
      path = found.path;
      return true;
    }
  }
  return false;
}

}  // namespace daq
