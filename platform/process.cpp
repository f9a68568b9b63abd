#include "platform/process.h"

#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace daq {

void raise_open_file_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  rlim_t wanted = limit.rlim_max;
  if (wanted == RLIM_INFINITY || wanted > static_cast<rlim_t>(kOpenFileReserve)) wanted = kOpenFileReserve;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= wanted) return;
  limit.rlim_cur = wanted;
  setrlimit(RLIMIT_NOFILE, &limit);
}

namespace {

// Where the environment the process started with lies: fields 50 and 51 of /proc/self/stat
// (counted after the command name, which may hold spaces and parentheses).
bool initial_environment(uintptr_t& start, uintptr_t& end) {
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  // The next field is the third (the state).
  for (int n = 3; fields >> field; ++n) {
    if (n == 50) start = std::strtoull(field.c_str(), nullptr, 10);
    if (n == 51) {
      end = std::strtoull(field.c_str(), nullptr, 10);
      return start != 0 && end > start && end - start < (64u << 20);
    }
  }
  return false;
}

}  // namespace

std::string take_secret_variable(const char* name) {
  char* found = std::getenv(name);
  if (!found) return "";
  std::string value = found;
  // The block scrubbed is the one the variable's text lies in. Where it lies elsewhere (set
  // by the program itself, or a copy made by a checker such as Valgrind, for which the
  // kernel's block is not the program's to read) that text is what is wiped.
  uintptr_t start = 0, end = 0;
  const uintptr_t at = reinterpret_cast<uintptr_t>(found);
  const bool in_block = initial_environment(start, end) && at >= start && at < end;
  if (!in_block) std::memset(found, 0, value.size());
  unsetenv(name);
  if (!in_block) return value;
  // Every "name=value" there: the value's bytes become NULs (the entry stays, empty).
  char* p = reinterpret_cast<char*>(start);
  char* const stop = reinterpret_cast<char*>(end);
  const size_t name_length = std::strlen(name);
  while (p < stop) {
    const size_t left = static_cast<size_t>(stop - p);
    const size_t length = strnlen(p, left);
    if (length > name_length && std::memcmp(p, name, name_length) == 0 && p[name_length] == '=')
      std::memset(p + name_length + 1, 0, length - name_length - 1);
    p += length + 1;
  }
  return value;
}

}  // namespace daq
