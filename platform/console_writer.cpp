// Standard output without a blocking write: our own non-blocking descriptor of the terminal
// or pipe, and the bytes it cannot take yet kept in order.
#include "platform/console_writer.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace daq {

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev;
}

// A descriptor of our own for what fd leads to, not blocking; -1 when it cannot be had (no
// /proc, a pipe whose reader is gone, a file opened again would be another file).
int open_again_nonblocking(int fd, const struct stat& st) {
  char path[40];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  int own = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (own < 0) return -1;
  struct stat again;
  if (fstat(own, &again) != 0 || !same_file(st, again)) {
    ::close(own);
    return -1;
  }
  return own;
}

}  // namespace

ConsoleWriter::~ConsoleWriter() {
  if (own_fd_ >= 0) ::close(own_fd_);
}

void ConsoleWriter::open(int fd) {
  if (own_fd_ >= 0) ::close(own_fd_);
  own_fd_ = -1;
  fd_ = fd;
  nonblocking_ = false;
  socket_ = false;
  struct stat st;
  regular_ = true;
  if (fstat(fd, &st) != 0) return;
  // Only a terminal or a pipe can hold a write up for long.
  if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISSOCK(st.st_mode)) return;
  regular_ = false;
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK)) {
    // Set non-blocking already by whoever holds it: written as it is.
    nonblocking_ = true;
    return;
  }
  if (S_ISSOCK(st.st_mode)) {
    // A socket cannot be opened again, but each send can be told not to wait.
    socket_ = true;
    nonblocking_ = true;
    return;
  }
  own_fd_ = open_again_nonblocking(fd, st);
  if (own_fd_ >= 0) {
    fd_ = own_fd_;
    nonblocking_ = true;
  }
}

size_t ConsoleWriter::write_now(const char* data, size_t n) {
  size_t done = 0;
  while (done < n && !error_) {
    size_t chunk = n - done;
    if (!nonblocking_ && !regular_) {
      // A terminal or pipe we could not open again: written only when it has room, a pipe's
      // atomic amount at a time, so that the write mostly does not wait either.
      struct pollfd pfd = {fd_, POLLOUT, 0};
      if (::poll(&pfd, 1, 0) <= 0 || !(pfd.revents & (POLLOUT | POLLERR | POLLHUP))) break;
      chunk = std::min<size_t>(chunk, PIPE_BUF);
    }
    ssize_t w = socket_ ? ::send(fd_, data + done, chunk, MSG_DONTWAIT | MSG_NOSIGNAL)
                        : ::write(fd_, data + done, chunk);
    if (w > 0) {
      done += static_cast<size_t>(w);
      continue;
    }
    // Held up by a signal: tried again at the next poll, after the signal is seen.
    if (w < 0 && errno == EINTR) break;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // The reader of the pipe is gone, the terminal hung up: nothing more can be shown.
    error_ = w < 0 ? errno : EIO;
  }
  return done;
}

void ConsoleWriter::write(const char* data, size_t n) {
  if (error_ || n == 0) return;
  if (pending() == 0) {
    kept_.clear();
    sent_ = 0;
    size_t done = write_now(data, n);
    data += done;
    n -= done;
    if (n == 0 || error_) return;
  }
  kept_.append(data, n);
}

bool ConsoleWriter::pump() {
  if (error_) {
    kept_.clear();
    sent_ = 0;
    return false;
  }
  if (pending() == 0) return false;
  sent_ += write_now(kept_.data() + sent_, pending());
  if (error_ || pending() == 0) {
    kept_.clear();
    sent_ = 0;
  } else if (sent_ > kBound) {
    kept_.erase(0, sent_);  // what has gone out is let go now and then, not byte by byte
    sent_ = 0;
  }
  return pending() > 0;
}

}  // namespace daq
