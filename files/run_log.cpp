/*
 * Gathers formatted text in a string and writes it to a disk's log when the log is closed,
 * explicitly or by the destructor. The descriptor doubles as the state: while it is negative,
 * printf and close do nothing. An open failure is only recorded, for warn_no_run_log to explain,
 * whereas a write failure is reported by close itself.
 */
#include "files/run_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "files/file_names.h"
#include "platform/paths.h"

namespace daq {

namespace {

// Writes all of text at the end of fd, or nothing: a write the disk cannot take whole is cut
// back off. 0 or the system's reason.
int append_whole(int fd, const std::string& text) {
  // The size before the entry is the length a failed write is cut back to.
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // A write that returns 0 sets no errno, so a full disk is assumed.
      int e = w < 0 ? errno : ENOSPC;
      if (done > 0 && ftruncate(fd, st.st_size) != 0) return errno;
      return e;
    }
    done += static_cast<size_t>(w);
  }
  return 0;
}

}  // namespace

RunLog::RunLog(int disk, FILE* report) : report_(report) {
  char dos[40];
  // Disk 7 gives data\dsk0007\daq.log, which host_path turns into a host name.
  std::snprintf(dos, sizeof dos, "data\\dsk%04d\\daq.log", disk);
  found_ = host_path(dos);
  path_ = found_.path;
  if (!found_.ok()) {
    error_ = EEXIST;
    return;
  }
  fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) error_ = errno;
}

RunLog::~RunLog() { close(); }

void RunLog::printf(const char* fmt, ...) {
  if (fd_ < 0) return;
  va_list args;
  va_start(args, fmt);
  char small[512];
  va_list again;
  // The first vsnprintf uses up args, so a second pass needs its own copy. Text of 511 characters
  // still fits small; 512 leaves no room for the terminator and takes the second pass.
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, fmt, args);
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    entry_.append(small, static_cast<size_t>(n));
  } else if (n > 0) {
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), fmt, again);
    entry_.append(big.data(), static_cast<size_t>(n));
  }
  va_end(again);
  va_end(args);
}

bool RunLog::close() {
  // Also true for a log that never opened, so callers must ask is_open first.
  if (fd_ < 0) return true;
  int e = entry_.empty() ? 0 : append_whole(fd_, entry_);
  if (::close(fd_) != 0 && !e) e = errno;
  fd_ = -1;
  entry_.clear();
  if (!e) return true;
  error_ = e;
  if (report_) {
    std::fprintf(report_, "\nWarning(save): Cannot write log file %s", path_.c_str());
    std::fprintf(report_, "\n             Error %d (%s)\n", e, std::strerror(e));
  }
  return false;
}

void warn_no_run_log(FILE* out, const RunLog& log) {
  // A failed lookup carries a placeholder EEXIST, so the clash is described instead of the error
  // number.
  if (!log.found().ok()) {
    report_clash(out, "save", log.found());
    return;
  }
  std::fprintf(out, "\nWarning(save): Cannot open log file %s", log.path().c_str());
  std::fputs("\n             Possible read/only file or bad path", out);
  std::fprintf(out, "\n             Error %d (%s)\n", log.error(), std::strerror(log.error()));
}

bool append_run_log(int disk, const char* text, FILE* report) {
  RunLog log(disk, report);
  if (!log.is_open()) return false;
  // Passed through "%s" so that percent signs in text stay literal.
  log.printf("%s", text);
  return log.close();
}

}  // namespace daq
