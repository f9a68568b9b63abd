#pragma once
// The run log data/dsk%04d/daq.log of a disk: a text file that "save", the event-file save
// and the script operation &log append to. It is opened for one entry and closed after it,
// so the file on disk is always complete and another program may read it at any time.
#include <cstdio>
#include <string>

namespace daq {

class RunLog {
 public:
  // Opens the log of the disk for appending; see is_open.
  explicit RunLog(int disk);
  ~RunLog();
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  bool is_open() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }
  int error() const { return error_; }  // errno of a failed open
  // Appends formatted text; nothing when the log is not open.
  void printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void close();

 private:
  std::string path_;
  FILE* file_ = nullptr;
  int error_ = 0;
};

// The warning for a log that could not be opened:
// "\nWarning(save): Cannot open log file %s" and the two detail lines.
void warn_no_run_log(FILE* out, const RunLog& log);

// Appends one entry to the log of a disk and closes it; false when it could not be opened.
bool append_run_log(int disk, const char* text);

}  // namespace daq
