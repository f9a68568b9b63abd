// FIFOs and devices the operator names: opened and used without blocking, every wait for the
// peer polling the platform.
#include "platform/peer_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/platform.h"
#include "platform/signals.h"

namespace daq {

namespace {

double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double silence_limit_s(Platform* p) { return (p ? p->peer_silence_ms : Platform::kPeerSilenceMs) / 1000.0; }

// One slice of a wait for the peer: the platform is polled, then fd is waited on for events
// for a millisecond or so. 1 when it is ready, 0 not yet, -1 when Ctrl-C or an ending signal
// came.
int wait_for_peer(Platform* p, int fd, short events) {
  if (p) {
    std::fflush(p->console.out());  // what the command said so far is shown while it waits
    p->poll_now();
    if (p->interrupted() || p->ending_signal()) return -1;
  } else if (ending_signal()) {
    return -1;
  }
  struct pollfd pfd = {fd, events, 0};
  return ::poll(&pfd, fd >= 0 ? 1 : 0, fd >= 0 ? 1 : 5) > 0 ? 1 : 0;
}

// The reading side of a FIFO or device, as a stream.
struct PeerReader {
  Platform* platform;
  int fd;
};

ssize_t read_peer(void* cookie, char* buf, size_t n) {
  auto* r = static_cast<PeerReader*>(cookie);
  double since = seconds_now();
  for (;;) {
    ssize_t got = ::read(r->fd, buf, n);
    if (got >= 0) return got;  // 0: the writer closed its end
    if (errno != EAGAIN && errno != EINTR) return -1;
    int ready = wait_for_peer(r->platform, r->fd, POLLIN);
    if (ready < 0) {
      errno = EINTR;
      return -1;
    }
    if (ready == 0 && seconds_now() - since > silence_limit_s(r->platform)) {
      errno = ETIMEDOUT;
      return -1;
    }
  }
}

int close_peer(void* cookie) {
  auto* r = static_cast<PeerReader*>(cookie);
  int rc = ::close(r->fd);
  delete r;
  return rc;
}

}  // namespace

bool is_peer_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode));
}

FILE* open_for_reading(Platform* platform, const std::string& path, int& error) {
  // Not blocking at the open: a FIFO without a writer would hold it up.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))) {
    // A regular file (or a folder, whose reads fail as ever): read as ever.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = fdopen(fd, "rb");
    if (!f) {
      error = errno;
      ::close(fd);
    }
    return f;
  }
  if (S_ISFIFO(st.st_mode)) {
    // Until a writer opens its end, a FIFO read without blocking reads as ended: the wait for
    // the writer is ours (its data, or its closing, makes the FIFO ready).
    const double since = seconds_now();
    for (;;) {
      int ready = wait_for_peer(platform, fd, POLLIN);
      if (ready > 0) break;
      if (ready < 0 || seconds_now() - since > silence_limit_s(platform)) {
        error = ready < 0 ? EINTR : ETIMEDOUT;
        ::close(fd);
        return nullptr;
      }
    }
  }
  cookie_io_functions_t io = {&read_peer, nullptr, nullptr, &close_peer};
  FILE* f = fopencookie(new PeerReader{platform, fd}, "rb", io);
  if (!f) {
    error = errno;
    ::close(fd);
  }
  return f;
}

int open_peer_for_writing(Platform*, const std::string& path, int& error) {
  // A FIFO that nobody reads fails at once (ENXIO): only a reader that is there is waited for.
  int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) error = errno;
  return fd;
}

int write_to_peer(Platform* platform, int fd, const char* data, size_t n) {
  double since = seconds_now();
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w > 0) {
      data += w;
      n -= static_cast<size_t>(w);
      since = seconds_now();  // the silence counts from the last bytes taken
      continue;
    }
    if (w < 0 && errno != EAGAIN && errno != EINTR) return errno;
    if (w == 0) return EIO;
    int ready = wait_for_peer(platform, fd, POLLOUT);
    if (ready < 0) return EINTR;
    if (ready == 0 && seconds_now() - since > silence_limit_s(platform)) return ETIMEDOUT;
  }
  return 0;
}

const char* peer_error_text(int e) {
  if (e == ETIMEDOUT) return "the FIFO or device did not answer in time";
  if (e == ENXIO) return "No such device or address: a FIFO that no program reads";
  return std::strerror(e);
}

}  // namespace daq
