#include "files/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/peer_file.h"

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

}  // namespace

void sync_folder(const std::string& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // A file system that cannot sync a folder (EINVAL) keeps its names as it can; the file
  // itself is on the disk already.
  ::fsync(fd);
  ::close(fd);
}

void FolderSyncs::add(const std::string& folder) {
  for (const std::string& f : folders_)
    if (f == folder) return;
  folders_.push_back(folder);
}

void FolderSyncs::sync() {
  for (const std::string& f : folders_) sync_folder(f);
  folders_.clear();
}

SafeFile::~SafeFile() { abandon(); }

// The stream writes straight to the descriptor and keeps the system's reason of the first
// failed write, which a buffered stream would otherwise lose.
ssize_t SafeFile::write_cookie(void* self, const char* data, size_t n) {
  auto* s = static_cast<SafeFile*>(self);
  if (s->fd_ < 0) return static_cast<ssize_t>(n);  // abandoned: dropped
  if (s->peer_) {
    if (int e = write_to_peer(s->platform_, s->fd_, data, n)) {
      if (!s->error_) s->error_ = e;
      return -1;
    }
    return static_cast<ssize_t>(n);
  }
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
  peer_ = false;
  if (there && is_peer_file(path)) {
    // Not blocking at the open nor in a write: a FIFO that nobody reads is waited for as the
    // platform waits, and one that stays silent fails the command.
    int e = 0;
    int fd = open_peer_for_writing(platform_, path, e);
    if (fd < 0) return fail(e);
    peer_ = true;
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
  if (syncs_) syncs_->add(folder_of(path_));
  else sync_folder(folder_of(path_));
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
  std::fprintf(out, "\n             Error %d (%s)\n", e, peer_error_text(e));
}

}  // namespace daq
