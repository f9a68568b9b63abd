/*
 * Looks for a shared object beside the executable and then at the build path, opens it with dlopen
 * and remembers the entry point or the failure text per file name, so later requests are only a
 * map lookup.
 */
#include "platform/modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <map>

namespace daq {

namespace {

std::string beside_program(const char* file) {
  char exe[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  std::string path(exe, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + file;
}

struct Loaded {
  void* entry = nullptr;
  std::string failure;
};

}  // namespace

void* module_entry(const char* file, const char* build_path, const char* symbol, std::string& why_not) {
  // Modules stay loaded for the program's life: what they made may be in use to its end.
  static std::map<std::string, Loaded> loaded;
  auto [it, fresh] = loaded.try_emplace(file);
  Loaded& m = it->second;
  if (fresh) {
    void* handle = nullptr;
    for (const std::string& path : {beside_program(file), std::string(build_path)}) {
      if (path.empty() || access(path.c_str(), R_OK) != 0) continue;
      // RTLD_NOW makes a missing function fail here, where the next path can still be tried,
      // instead of at its first call.
      handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle) break;
      m.failure = dlerror();
    }
    if (handle) m.entry = dlsym(handle, symbol);
    if (!m.entry && m.failure.empty())
      m.failure = handle ? std::string(file) + " has no " + symbol : std::string("no module ") + file;
  }
  if (!m.entry) why_not = m.failure;
  return m.entry;
}

}  // namespace daq
