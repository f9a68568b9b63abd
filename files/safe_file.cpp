#include "files/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace daq {

namespace {

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string base_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates a new file with a name of its own beside path (".name.<pid>-<time>-<n>.tmp"); -1
// when none can be made.
int create_temporary(const std::string& path, std::string& temp) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char tail[64];
    std::snprintf(tail, sizeof tail, ".%ld-%ld%09ld-%d.tmp", static_cast<long>(getpid()),
                  static_cast<long>(now.tv_sec), now.tv_nsec, attempt);
    temp = folder_of(path) + "." + base_of(path) + tail;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Puts temp in place under path without ever replacing what is there: a hard link where the
// file system has them, else an exclusive rename. 0 or the reason.
int place_new(const std::string& temp, const std::string& path) {
  if (::link(temp.c_str(), path.c_str()) == 0) {
    ::unlink(temp.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system with neither: the name is checked just before the rename.
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return EEXIST;
  return std::rename(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
}

bool is_device_or_pipe(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode));
}

}  // namespace

SafeFile::~SafeFile() { abandon(); }

// The stream writes straight to the descriptor and keeps the system's reason of the first
// failed write, which a buffered stream would otherwise lose.
ssize_t SafeFile::write_cookie(void* self, const char* data, size_t n) {
  auto* s = static_cast<SafeFile*>(self);
  if (s->fd_ < 0) return static_cast<ssize_t>(n);  // abandoned: dropped
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(s->fd_, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (!s->error_) s->error_ = w < 0 ? errno : ENOSPC;
      return -1;
    }
    done += static_cast<size_t>(w);
  }
  return static_cast<ssize_t>(n);
}

bool SafeFile::open_stream(int fd) {
  fd_ = fd;
  cookie_io_functions_t io = {nullptr, &SafeFile::write_cookie, nullptr, nullptr};
  file_ = fopencookie(this, "w", io);
  if (!file_) return fail(errno);
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
  return true;
}

bool SafeFile::fail(int e) {
  error_ = e;
  abandon();
  return false;
}

bool SafeFile::open(const std::string& path, bool replace) {
  abandon();
  path_ = path;
  replace_ = replace;
  error_ = 0;
  struct stat st;
  bool there = ::lstat(path.c_str(), &st) == 0;
  if (there && !replace) return fail(EEXIST);
  if (there && is_device_or_pipe(path)) {
    // Not blocking at the open: a pipe that nobody reads is an error (ENXIO), not a hang.
    int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return open_stream(fd);
  }
  if (there && S_ISDIR(st.st_mode)) return fail(EISDIR);
  int fd = create_temporary(path, temp_);
  if (fd < 0) {
    int e = errno;
    temp_.clear();
    return fail(e);
  }
  return open_stream(fd);
}

bool SafeFile::commit() {
  if (!file_) return fail(error_ ? error_ : EBADF);
  int e = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_)) e = error_ ? error_ : EIO;
  if (!e && !temp_.empty() && ::fsync(fd_) != 0) e = errno;
  std::fclose(file_);  // nothing left to write: the buffer was flushed
  file_ = nullptr;
  if (::close(fd_) != 0 && !e) e = errno;
  fd_ = -1;
  if (e) return fail(e);
  if (temp_.empty()) return true;
  e = replace_ ? (std::rename(temp_.c_str(), path_.c_str()) == 0 ? 0 : errno) : place_new(temp_, path_);
  if (e) return fail(e);
  temp_.clear();
  return true;
}

void SafeFile::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;  // what is still buffered goes nowhere
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

void report_system_error(FILE* out, int e) {
  std::fputs("\n             Possible read/only file or bad path", out);
  std::fprintf(out, "\n             Error %d (%s)\n", e, std::strerror(e));
}

}  // namespace daq
