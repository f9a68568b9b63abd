/*
 * Finds the current disk's log through host_path and appends one entry per call, leaving no file
 * open between calls.
 */
#include "interp/script_log.h"

#include <cerrno>
#include <cstdio>

#include "app/daq.h"
#include "interp/paths.h"

namespace daq {

std::string run_log_path(const Daq& d) {
  char dos[32];
  // Disk 3 gives "data\dsk0003\daq.log"; even an 11-character int fits in dos.
  std::snprintf(dos, sizeof dos, "data\\dsk%04d\\daq.log", d.files.current_disk);
  return host_path(dos);
}

bool append_script_log_entry(const Daq& d, const std::string& entry, int& error) {
  FILE* f = std::fopen(run_log_path(d).c_str(), "a+");
  if (!f) {
    error = errno;
    return false;
  }
  std::fwrite(entry.data(), 1, entry.size(), f);
  bool written = std::fclose(f) == 0;
  error = written ? 0 : errno;
  return written;
}

}  // namespace daq
