#include "platform/host_paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace daq {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The names of folder that equal name ignoring case, sorted.
std::vector<std::string> names_like(const std::string& folder, const std::string& name) {
  std::vector<std::string> found;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return found;
  while (const dirent* e = readdir(dir))
    if (same_name_ignoring_case(e->d_name, name.c_str())) found.emplace_back(e->d_name);
  closedir(dir);
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

void report_clash(FILE* out, const char* who, const HostPath& p) {
  std::fprintf(out, "\nERROR(%s): Names %s differ only in case.\n", who, p.clash.c_str());
}

bool same_name_ignoring_case(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  return *a == *b;
}

HostPath find_host_path(const std::string& path) {
  HostPath result;
  // A path that exists as given is found whole, with one look at the disk.
  if (!path.empty() && exists(path)) {
    result.path = path;
    return result;
  }
  std::string& found = result.path;
  size_t at = 0;
  if (!path.empty() && path[0] == '/') {
    found.push_back('/');
    at = 1;
  }
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(at, slash - at);
    const std::string folder = found;
    std::string candidate = folder + part;
    bool special = part.empty() || part == "." || part == "..";
    if (!special && !exists(candidate)) {
      std::vector<std::string> like = names_like(folder, part);
      if (like.size() != 1) {
        // Nothing by that name (this part and the rest are still to be made, as given), or
        // two names to choose from.
        if (like.size() >= 2) result.clash = folder + like[0] + " and " + folder + like[1];
        found += path.substr(at);
        return result;
      }
      candidate = folder + like[0];
    }
    found = candidate;
    if (slash == path.size()) break;
    found += '/';
    at = slash + 1;
  }
  return result;
}

}  // namespace daq
