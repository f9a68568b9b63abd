#pragma once
// The run log data/dsk%04d/daq.log of a disk: a text file that "save", the event-file save
// and the script operation &log append to. It is opened for one entry and closed after it,
// so the file on disk is always complete and another program may read it at any time. An
// entry is gathered in memory and appended in one write at the close: the log gets the whole
// entry or nothing of it, even on a full disk.
#include <cstdio>
#include <string>

#include "platform/host_paths.h"

namespace daq {

class RunLog {
 public:
  // Opens the log of the disk for appending; see is_open. An entry that cannot be written is
  // reported on report, when given.
  explicit RunLog(int disk, FILE* report = nullptr);
  ~RunLog();
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  int error() const { return error_; }  // errno of a failed open or write
  const HostPath& found() const { return found_; }
  // Adds formatted text to the entry; nothing when the log is not open.
  void printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // Appends the entry and closes the log; false when the entry could not be written (the log
  // is then as it was before the entry). Nothing to do when the log is not open.
  bool close();

 private:
  HostPath found_;
  std::string path_;
  std::string entry_;
  FILE* report_ = nullptr;
  int fd_ = -1;
  int error_ = 0;
};

// The warning for a log that could not be opened:
// "\nWarning(save): Cannot open log file %s" and the two detail lines.
void warn_no_run_log(FILE* out, const RunLog& log);

// Appends one entry to the log of a disk and closes it; false when it could not be opened or
// written (a write failure is reported on report, when given).
bool append_run_log(int disk, const char* text, FILE* report = nullptr);

}  // namespace daq
