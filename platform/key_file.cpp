#include "platform/key_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/keys.h"

namespace daq {

KeyFile::~KeyFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool KeyFile::open(const std::string& path, std::string& error) {
  // Non-blocking, so that opening a FIFO does not wait for its writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) {
    error = "neither a file nor a FIFO";
    ::close(fd);
    return false;
  }
  fd_ = fd;
  fifo_ = S_ISFIFO(st.st_mode);
  active_ = true;
  return true;
}

void KeyFile::open_text(std::string text) {
  bytes_ = std::move(text);
  at_ = 0;
  eof_ = true;
  active_ = true;
}

// Reads what is there now. A FIFO reads 0 bytes both before its first writer came and after
// the last one left; only the second is its end, and only then does poll report a hang-up.
void KeyFile::fill() {
  if (eof_ || fd_ < 0) return;
  for (;;) {
    struct pollfd pfd = {fd_, POLLIN, 0};
    if (fifo_ && ::poll(&pfd, 1, 0) <= 0) return;
    char chunk[4096];
    ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n > 0) {
      if (at_ > 0) {
        bytes_.erase(0, at_);
        at_ = 0;
      }
      bytes_.append(chunk, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n == 0 && fifo_ && !(pfd.revents & POLLHUP)) return;
    eof_ = true;  // the end of the file, the FIFO's last writer gone, or a read error
    ::close(fd_);
    fd_ = -1;
    return;
  }
}

bool KeyFile::whole_key_at_front() const {
  if (at_ >= bytes_.size()) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data()) + at_;
  const size_t n = bytes_.size() - at_;
  if (p[0] == '\r') return n > 1 || eof_;  // a line feed may follow
  if (p[0] != 27) return true;
  size_t used = 0;
  bios_key_for_escape(p, n, used, !eof_);
  return used > 0;
}

bool KeyFile::key_waiting() {
  if (!active_) return false;
  fill();
  // Sequences that name no key are passed over.
  while (whole_key_at_front()) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data()) + at_;
    if (p[0] != 27) return true;
    size_t used = 0;
    if (bios_key_for_escape(p, bytes_.size() - at_, used, !eof_) != 0) return true;
    at_ += used;
  }
  return false;
}

int KeyFile::read_key() {
  if (!key_waiting()) return -1;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data()) + at_;
  const size_t n = bytes_.size() - at_;
  if (p[0] == 27) {
    size_t used = 0;
    const int code = bios_key_for_escape(p, n, used, !eof_);
    at_ += used;
    return code;
  }
  at_ += p[0] == '\r' && n > 1 && p[1] == '\n' ? 2 : 1;
  return bios_key_for_byte(p[0]);
}

}  // namespace daq
