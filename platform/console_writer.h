#pragma once
// Standard output written without ever holding the program in write(). A terminal stopped
// with Ctrl-S, or a pipe whose reader does not read, must not stop the poll points that
// empty the event card's FIFO: what the descriptor cannot take now waits here, in order, and
// goes out as the descriptor takes it (at every poll).
//
// A terminal or pipe is written through a descriptor of our own, opened again from standard
// output without blocking, so that no other process sharing the terminal (the shell, a
// pager) sees its mode changed. A regular file never holds a write up and is written as it
// is; a socket is sent to without waiting; a terminal or pipe that cannot be opened again is
// written only when it reports room, a pipe's atomic amount at a time (as a last resort: a
// stopped terminal may still hold such a write up).
#include <cstddef>
#include <string>

namespace daq {

class ConsoleWriter {
 public:
  ConsoleWriter() = default;
  ~ConsoleWriter();
  ConsoleWriter(const ConsoleWriter&) = delete;
  ConsoleWriter& operator=(const ConsoleWriter&) = delete;

  // Writes to fd from now on (standard output).
  void open(int fd);
  // Writes what the descriptor takes now and keeps the rest, after what is kept already.
  void write(const char* data, size_t n);
  // Writes what it can of what is kept; true while something is still kept.
  bool pump();

  size_t pending() const { return kept_.size() - sent_; }
  // More is kept than the bound: the foreground waits (polling) until it has gone out.
  bool over_bound() const { return pending() > kBound; }
  // The descriptor to wait on for room (POLLOUT).
  int fd() const { return fd_; }
  // Whether writes can be held back here (false: they block in the system call).
  bool never_blocks() const { return nonblocking_; }
  // The output failed for good (its reader is gone): what is kept is dropped, and every
  // later write too. The system's reason in error().
  bool failed() const { return error_ != 0; }
  int error() const { return error_; }

  // What the foreground keeps at most before it waits for the output.
  static constexpr size_t kBound = 1 << 20;

 private:
  // Writes from data as far as the descriptor takes it; the number written (all of n, or
  // less when it would block or failed).
  size_t write_now(const char* data, size_t n);

  int fd_ = -1;
  int own_fd_ = -1;  // our own descriptor of the terminal or pipe, when opened
  bool nonblocking_ = false;
  bool socket_ = false;   // sent to without waiting, each send
  bool regular_ = true;   // a file (or /dev/null): its writes never wait for long
  std::string kept_;
  size_t sent_ = 0;  // of kept_, already written
  int error_ = 0;
};

}  // namespace daq
