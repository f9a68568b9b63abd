// FIFOs and devices named in get, read, write and save: the poll points go on while the
// program waits for the peer, a peer that stays silent fails the command with a message and
// the data stay as they were, and a peer that answers is read or written as a file is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "files/files_fixture.h"
#include "store/array_marks.h"

namespace daq::test {
namespace {

using PeerFiles = FilesTest;

// Counts the polls while a command waits.
struct PollCounter : Poller {
  explicit PollCounter(Platform& p) : platform(p) { p.add_poller(this); }
  ~PollCounter() override { platform.remove_poller(this); }
  void poll_now() override { ++polls; }
  Platform& platform;
  int polls = 0;
};

double seconds_of(const std::function<void()>& f) {
  const auto t = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

ArrayDescriptor& array(TestDaq& t, const char* name) { return t.d.store.array_table[find_array(t.d.store, name)]; }

TEST_F(PeerFiles, ASilentPeerFailsTheCommandWhileThePollGoesOn) {
  ASSERT_EQ(mkfifo("p.cdf", 0600), 0);
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      // No writer ever opens the FIFO.
      {"get x p\n", "\nERROR(get): Cannot read p.cdf: no program wrote to it in time.\n"},
      // Nobody reads: the write fails at once.
      {"write big p\ny\n", "\n             Error 6 (No such device or address: a FIFO that no program reads)\n"},
      // The reader below never reads: the write fills the FIFO and then waits.
      {"write big p\ny\n", "\nERROR(write): Bad write to p.cdf\n             Error 110 (the FIFO or device did not answer in time)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TestDaq t("define big 32767\n");
    t.run();
    for (int i = 0; i < 32767; ++i) array(t, "big").data[i] = static_cast<uint16_t>(i * 7919);  // does not compress
    array(t, "big").changed = true;
    t.d.platform.peer_silence_ms = 300;
    const bool waits = std::string(c.message).find("Error 6") == std::string::npos;
    int reader = std::string(c.line).rfind("write", 0) == 0 && waits ? ::open("p.cdf", O_RDONLY | O_NONBLOCK) : -1;
    PollCounter counter(t.d.platform);
    std::string out;
    const double took = seconds_of([&] { out = t.run(c.line); });
    EXPECT_NE(out.find(c.message), std::string::npos) << c.line << out;
    EXPECT_LT(took, 3.0) << c.line;
    if (waits) {
      EXPECT_GT(took, 0.25) << c.line;
      EXPECT_GT(counter.polls, 20) << c.line;  // polled all along (every millisecond or so) while it waited
    }
    // The data stay: no array x, big still marked as not saved.
    EXPECT_LT(find_array(t.d.store, "x"), 0) << c.line;
    EXPECT_TRUE(array(t, "big").changed) << c.line;
    if (reader >= 0) ::close(reader);
  }
  struct stat st;
  EXPECT_TRUE(stat("p.cdf", &st) == 0 && S_ISFIFO(st.st_mode));  // never replaced
}

TEST_F(PeerFiles, CtrlCEndsTheWaitForAPeer) {
  ASSERT_EQ(mkfifo("p.cdf", 0600), 0);
  TestDaq t;
  struct Interrupter : Poller {
    explicit Interrupter(Platform& p) : platform(p) { p.add_poller(this); }
    ~Interrupter() override { platform.remove_poller(this); }
    void poll_now() override {
      if (++polls == 20) platform.note_interrupt();
    }
    Platform& platform;
    int polls = 0;
  } ctrl_c(t.d.platform);
  std::string out;
  const double took = seconds_of([&] { out = t.run("get x p\n"); });
  EXPECT_NE(out.find("\nERROR(get): Cannot read p.cdf: interrupted.\n"), std::string::npos) << out;
  EXPECT_LT(took, 2.0);
  EXPECT_LT(find_array(t.d.store, "x"), 0);
}

// A FIFO whose writer comes late and one whose reader reads: each is read or written whole,
// as a file would be.
TEST_F(PeerFiles, APeerThatAnswersIsReadAndWritten) {
  TestDaq t("define spec 4096\n");
  t.run();
  for (int i = 0; i < 4096; ++i) array(t, "spec").data[i] = static_cast<uint16_t>(i % 300);
  t.run("write spec made\n");
  const std::string bytes = read_file("made.cdf");
  ASSERT_GT(bytes.size(), 100u);

  ASSERT_EQ(mkfifo("p.cdf", 0600), 0);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int fd = ::open("p.cdf", O_WRONLY);
    for (size_t at = 0; fd >= 0 && at < bytes.size();) {
      ssize_t w = ::write(fd, bytes.data() + at, std::min<size_t>(1000, bytes.size() - at));
      if (w <= 0) break;
      at += static_cast<size_t>(w);
    }
    ::close(fd);
  });
  std::string out = t.run("get back p\n");
  writer.join();
  ASSERT_GE(find_array(t.d.store, "back"), 0) << out;
  EXPECT_TRUE(std::equal(array(t, "spec").data, array(t, "spec").data + 4096, array(t, "back").data)) << out;

  // The reader's end is open before the write (held for reading and writing, so that it
  // never reads as ended); it reads until the file's bytes have come.
  std::string got;
  int end = ::open("p.cdf", O_RDWR);
  ASSERT_GE(end, 0);
  std::thread reader([&] {
    char buf[4096];
    struct pollfd p = {end, POLLIN, 0};
    while (got.size() < bytes.size() && poll(&p, 1, 5000) > 0) {
      ssize_t n = ::read(end, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
  });
  out = t.run("write spec p\ny\n");
  reader.join();
  ::close(end);
  // What came through the FIFO is the file (its header's stamp aside): read back, it holds
  // the channels.
  ASSERT_EQ(got.size(), bytes.size()) << out;
  write_file("through.cdf", got);
  out = t.run("get thru through.cdf\n");
  ASSERT_GE(find_array(t.d.store, "thru"), 0) << out;
  EXPECT_TRUE(std::equal(array(t, "spec").data, array(t, "spec").data + 4096, array(t, "thru").data)) << out;
}

}  // namespace
}  // namespace daq::test
