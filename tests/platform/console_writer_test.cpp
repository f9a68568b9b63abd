// The console's writer on a pipe and a socket whose reader does not read: a write never
// waits, what could not be written is kept in order and goes out as the reader reads, the
// descriptor's own mode is untouched, and a reader that is gone fails the output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

#include "platform/console_writer.h"

namespace daq {
namespace {

TEST(ConsoleWriter, KeepsWhatTheReaderHasNotTakenInOrder) {
  for (bool socket : {false, true}) {
    int ends[2];
    ASSERT_EQ(socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, ends) : pipe(ends), 0);
    const int reader = ends[0], out = ends[1];
    ConsoleWriter w;
    w.open(out);
    EXPECT_TRUE(w.never_blocks()) << socket;
    std::string sent;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20000; ++i) {
      const std::string line = "line " + std::to_string(i) + " of output nobody reads yet\n";
      w.write(line.data(), line.size());
      sent += line;
    }
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0) << socket;
    EXPECT_GT(w.pending(), 0u) << socket;
    // The descriptor others share keeps its blocking mode.
    EXPECT_EQ(fcntl(out, F_GETFL) & O_NONBLOCK, 0) << socket;
    std::string got;
    char buf[65536];
    while (got.size() < sent.size()) {
      w.pump();
      struct pollfd p = {reader, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) break;
      ssize_t n = read(reader, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    EXPECT_TRUE(got == sent) << socket << " " << got.size() << " of " << sent.size();
    EXPECT_EQ(w.pending(), 0u);
    // The reader goes away: the output has failed, for good (SIGPIPE ignored, as the
    // program ignores it).
    close(reader);
    void (*was)(int) = signal(SIGPIPE, SIG_IGN);
    w.write("x", 1);
    signal(SIGPIPE, was);
    EXPECT_TRUE(w.failed()) << socket;
    close(out);
  }
}

}  // namespace
}  // namespace daq
