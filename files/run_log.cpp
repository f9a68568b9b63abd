#include "files/run_log.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "files/file_names.h"

namespace daq {

RunLog::RunLog(int disk) : path_(disk_dir(disk) + "/daq.log") {
  file_ = std::fopen(path_.c_str(), "a+");
  if (!file_) error_ = errno;
}

RunLog::~RunLog() { close(); }

void RunLog::printf(const char* fmt, ...) {
  if (!file_) return;
  va_list args;
  va_start(args, fmt);
  std::vfprintf(file_, fmt, args);
  va_end(args);
}

void RunLog::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

void warn_no_run_log(FILE* out, const RunLog& log) {
  std::fprintf(out, "\nWarning(save): Cannot open log file %s", log.path().c_str());
  std::fputs("\n             Possible read/only file or bad path", out);
  std::fprintf(out, "\n             Error %d (%s)\n", log.error(), std::strerror(log.error()));
}

bool append_run_log(int disk, const char* text) {
  RunLog log(disk);
  if (!log.is_open()) return false;
  log.printf("%s", text);
  return true;
}

}  // namespace daq
