// Signals sent to the running program, on a pseudo-terminal and through pipes: Ctrl-C never
// ends it, SIGTERM, SIGHUP and SIGQUIT write the recovery folder (read back here by get,
// channel by channel) and end it with 128 + the signal, a terminal or a reader that goes away
// ends it without a spin.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/files_fixture.h"
#include "support/test_daq.h"

namespace daq::test {
namespace {

struct Options {
  bool terminal = true;
  bool ignore_hangup = false;  // as under nohup
  bool nonblocking_output = false;  // another holder of the output made it non-blocking
  bool web = false;  // the web view on a port of loopback (its line comes first)
};

// The program in a fresh working folder (with data/), on a pseudo-terminal or with pipes for
// its standard input and output.
class Session {
 public:
  explicit Session(Options o = {}) : options_(o) {
    char dir[] = "/tmp/daq-signals-XXXXXX";
    dir_ = mkdtemp(dir);
    std::filesystem::create_directory(dir_ + "/data");
  }
  ~Session() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0) close(in_);
    if (out_ >= 0 && out_ != in_) close(out_);
    std::filesystem::remove_all(dir_);
  }
  void write_file(const std::string& name, const std::string& text) { std::ofstream(dir_ + "/" + name) << text; }
  std::string read_file(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  void start(const std::string& lab = "") {
    if (!lab.empty()) write_file("lab.toml", lab);
    int to_child[2] = {-1, -1}, from_child[2] = {-1, -1};
    if (options_.terminal) {
      pid_ = forkpty(&in_, nullptr, nullptr, nullptr);
      out_ = in_;
    } else {
      if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
      pid_ = fork();
    }
    if (pid_ == 0) {
      if (!options_.terminal) {
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        int errors = open((dir_ + "/errors.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(errors >= 0 ? errors : from_child[1], 2);
        for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
        if (options_.nonblocking_output) fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
      }
      if (chdir(dir_.c_str()) != 0) _exit(126);
      setenv("HOME", dir_.c_str(), 1);
      setenv("DAQ_ROOT", dir_.c_str(), 1);
      setenv("TERM", "xterm", 1);
      // The line editor announces that it reads the terminal with the bracketed-paste switch,
      // whatever the machine's own settings say.
      std::ofstream(dir_ + "/inputrc") << "set enable-bracketed-paste on\n";
      setenv("INPUTRC", (dir_ + "/inputrc").c_str(), 1);
      setenv("DAQ_DISPLAY", "none", 1);
      if (options_.web) setenv("DAQ_HTTP", "127.0.0.1:0", 1);
      if (!lab.empty()) setenv("DAQ_LAB", "lab.toml", 1);
      // As a shell starts a command in the foreground, whatever this test was started as (a
      // background job ignores Ctrl-C and Ctrl-\, and the program keeps what it inherits).
      for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) signal(sig, SIG_DFL);
      signal(SIGHUP, options_.ignore_hangup ? SIG_IGN : SIG_DFL);
      execl(DAQ_BINARY, DAQ_BINARY, nullptr);
      _exit(127);
    }
    if (!options_.terminal) {
      close(to_child[0]);
      close(from_child[1]);
      in_ = to_child[1];
      out_ = from_child[0];
    }
  }

  void type(const std::string& keys) { ASSERT_EQ(write(in_, keys.data(), keys.size()), (ssize_t)keys.size()); }
  void signal_program(int signal) { kill(pid_, signal); }
  // The operator's side goes away: the terminal is closed, or the input pipe.
  void hang_up() {
    close(in_);
    if (out_ == in_) out_ = -1;
    in_ = -1;
  }
  // The reader of the program's output goes away (pipes only).
  void stop_reading() {
    close(out_);
    out_ = -1;
  }

  // The prompt, and the line editor reading the terminal: keys typed before it would reach
  // the terminal's own line discipline (its echo, its Ctrl-C) instead of the editor.
  bool wait_for_editor(const std::string& prompt = "DAQ> ") { return wait_for(prompt + kEditorReady); }
  static constexpr const char* kEditorReady = "\x1b[?2004h";

  // Reads the output until text appears after what was found before (or 30 seconds pass:
  // under a memory checker on a busy machine the program is slow).
  bool wait_for(const std::string& text) {
    for (int i = 0; i < 3000; ++i) {
      size_t at = screen_.find(text, seen_);
      if (at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      if (!read_some(10)) return false;
    }
    return false;
  }
  // Waits for the end (30 seconds at most): the exit status, or -1 when it did not end.
  int exit_status() {
    int status = 0;
    struct rusage usage {};
    for (int i = 0; i < 3000; ++i) {
      pid_t r = wait4(pid_, &status, WNOHANG, &usage);
      if (r == pid_) {
        pid_ = -1;
        cpu_seconds_ = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        while (read_some(0)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
      }
      if (!read_some(10)) usleep(10000);
    }
    return -1;
  }
  double cpu_seconds() const { return cpu_seconds_; }
  const std::string& screen() const { return screen_; }
  const std::string& dir() const { return dir_; }

  // The one recovery folder under data/, relative to the working folder ("" when none).
  std::string recovery_folder() const {
    std::string found;
    for (const auto& e : std::filesystem::directory_iterator(dir_ + "/data"))
      if (e.path().filename().string().rfind("recovery-", 0) == 0) found = "data/" + e.path().filename().string();
    return found;
  }

 private:
  bool read_some(int timeout_ms) {
    if (out_ < 0) return false;
    struct pollfd p = {out_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return true;
    char buf[4096];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return false;
    screen_.append(buf, static_cast<size_t>(n));
    return true;
  }

  Options options_;
  std::string dir_, screen_;
  size_t seen_ = 0;
  int in_ = -1, out_ = -1;
  pid_t pid_ = -1;
  double cpu_seconds_ = 0;
};

// Events on ADC 0 while a run goes on; the adc8 handler counts them into det0 and records
// them in the event buffer ev.
constexpr char kLab[] =
    "fifo_depth = 4096\n[[source]]\nadc = 0\nrate = 20000.0\n"
    "peaks = [ { centroid = 1000.0, width = 30.0 }, { centroid = 3000.0, width = 80.0 } ]\n";
constexpr char kSetup[] =
    "disk 1\ndefine det0 4096\nvector 0 det0\ndefine ev 30000 type 10\nvector 10 ev\n"
    "define r 256 type rump\nloadint adc8\n";

ArrayDescriptor& array(TestDaq& t, const char* name) {
  int i = find_array(t.d.store, name);
  EXPECT_GE(i, 0) << name;
  return t.d.store.array_table[i < 0 ? 0 : i];
}

std::vector<uint16_t> channels(TestDaq& t, const char* name) {
  const ArrayDescriptor& a = array(t, name);
  return a.data ? std::vector<uint16_t>(a.data, a.data + a.length) : std::vector<uint16_t>{};
}

// A run, stopped; each array also written with "write" as the reference the recovered file
// must match. The session then goes on with the arrays in memory.
void acquire_and_keep_references(Session& s) {
  s.start(kLab);
  ASSERT_TRUE(s.wait_for("DAQ> "));
  s.type(kSetup);
  s.type("&poke r 200 77\na\n&delay 300\ns\n");
  ASSERT_TRUE(s.wait_for("Array r defined")) << s.screen();
  s.type("write det0 ref_det0\nwrite ev ref_ev\nwrite r ref_r\n&type ready\n");
  ASSERT_TRUE(s.wait_for("\nready ")) << s.screen();
}

// The recovered files read back by get, against the references, channel by channel.
void expect_recovered_as_written(Session& s) {
  std::string folder = s.recovery_folder();
  ASSERT_NE(folder, "") << s.screen();
  std::string index = s.read_file(folder + "/index.txt");
  EXPECT_NE(index.find("det0.cdf det0 0 4096 "), std::string::npos) << index;
  EXPECT_NE(index.find("r.rbs r 5 256 77\n"), std::string::npos) << index;
  EXPECT_NE(index.find(" ev.010\n"), std::string::npos) << index;
  EXPECT_EQ(index.find("ref"), std::string::npos);

  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(s.dir());
  TestDaq back;
  back.run("get det0 " + folder + "/det0.cdf\nget ev " + folder + "/ev.cdf\nget r " + folder +
           "/r.rbs\nget ref_det0 ref_det0.cdf\nget ref_ev ref_ev.cdf\nget ref_r ref_r.rbs\n");
  std::filesystem::current_path(cwd);
  EXPECT_GT(array(back, "det0").length, 0) << back.output();
  EXPECT_EQ(channels(back, "det0"), channels(back, "ref_det0"));
  EXPECT_EQ(channels(back, "ev"), channels(back, "ref_ev"));
  EXPECT_EQ(channels(back, "r"), channels(back, "ref_r"));
  uint64_t total = 0;
  for (uint16_t c : channels(back, "det0")) total += c;
  EXPECT_GT(total, 1000u);
}

TEST(Signals, SigtermOnATerminalWritesTheArraysRestoresTheTerminalAndSavesTheHistory) {
  Session s;
  acquire_and_keep_references(s);
  s.signal_program(SIGTERM);
  EXPECT_EQ(s.exit_status(), 128 + SIGTERM) << s.screen();
  EXPECT_NE(s.screen().find("SIGTERM: the session ends; 3 arrays are written to data/recovery-"), std::string::npos)
      << s.screen();
  expect_recovered_as_written(s);
  // White on blue is undone after the last colour was set.
  size_t last_colour = s.screen().rfind("\x1b[0;");
  EXPECT_NE(s.screen().find("\x1b[0m", last_colour), std::string::npos);
  EXPECT_NE(s.read_file(".daq_history").find("write det0 ref_det0"), std::string::npos);
}

TEST(Signals, SighupAsTheTerminalClosesDuringARun) {
  Session s;
  acquire_and_keep_references(s);
  s.hang_up();
  EXPECT_EQ(s.exit_status(), 128 + SIGHUP);
  expect_recovered_as_written(s);
  EXPECT_NE(s.read_file(".daq_history").find("loadint adc8"), std::string::npos);
}

TEST(Signals, SigquitAndSigtermThroughPipes) {
  for (int sig : {SIGQUIT, SIGTERM}) {
    Session s({.terminal = false});
    acquire_and_keep_references(s);
    s.signal_program(sig);
    EXPECT_EQ(s.exit_status(), 128 + sig) << s.screen();
    expect_recovered_as_written(s);
  }
}

TEST(Signals, SigtermDuringARunStopsItFirst) {
  Session s({.terminal = false});
  s.start(kLab);
  s.type(std::string(kSetup) + "a\n&delay 200\n&type running\n");
  ASSERT_TRUE(s.wait_for("\nrunning ")) << s.screen();
  s.signal_program(SIGTERM);
  EXPECT_EQ(s.exit_status(), 128 + SIGTERM) << s.screen();
  std::string index = s.read_file(s.recovery_folder() + "/index.txt");
  EXPECT_NE(index.find("det0.cdf det0 0 4096 "), std::string::npos) << index << s.screen();
  // The run log of the disk tells the operator what happened.
  EXPECT_NE(s.read_file("data/dsk0001/daq.log").find("SIGTERM: the session ends"), std::string::npos);
}

TEST(Signals, OutputReaderGoneEndsAsAHangUp) {
  Session s({.terminal = false});
  s.start();
  s.type("define spec 10\n&poke spec 3 9\n&type ready\n");
  ASSERT_TRUE(s.wait_for("\nready "));
  s.stop_reading();
  s.type("q\n");
  EXPECT_EQ(s.exit_status(), 128 + SIGHUP);
  EXPECT_NE(s.read_file("errors.txt").find("SIGHUP: the session ends; 1 array is written to data/recovery-"),
            std::string::npos);
  EXPECT_EQ(s.read_file(s.recovery_folder() + "/index.txt"), "spec.cdf spec 0 10 9\n");
}

TEST(Signals, ASlowReaderOfNonBlockingOutputIsWaitedFor) {
  Session s({.terminal = false, .nonblocking_output = true});
  s.write_file("much.daq", "&move 0 &1\n;top\n&type " + std::string(200, 'x') +
                               "\n&add 1 &1\n&iflt &1 2000 &goto top\n&type done\n");
  s.start();
  s.type("much\n");
  usleep(100000);  // the pipe fills long before the reader comes back
  ASSERT_TRUE(s.wait_for("\ndone "));
  s.hang_up();
  EXPECT_EQ(s.exit_status(), 0);
}

TEST(Signals, ATerminalClosedUnderNohupEndsTheInputWithoutSpinning) {
  Session s({.terminal = true, .ignore_hangup = true});
  s.start();
  ASSERT_TRUE(s.wait_for("DAQ> "));
  s.type("define spec 10\n");
  ASSERT_TRUE(s.wait_for("Array spec defined"));
  s.hang_up();
  EXPECT_EQ(s.exit_status(), 0);  // not spinning for ever
  EXPECT_LT(s.cpu_seconds(), 3.0);  // nor for long (a memory checker's start-up takes a second)
}

TEST(CtrlC, AtThePromptDropsTheTypedLine) {
  Session s;
  s.start();
  ASSERT_TRUE(s.wait_for_editor()) << s.screen();
  s.type("define lost 10");
  ASSERT_TRUE(s.wait_for("define lost 10"));
  s.type("\x03");
  ASSERT_TRUE(s.wait_for_editor("\nDAQ> ")) << s.screen();
  s.type("define lost 4\n");
  ASSERT_TRUE(s.wait_for("Array lost defined, length 4")) << s.screen();
  s.type("exit\n");
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_EQ(s.screen().find("Interrupted"), std::string::npos);
  // The terminal's own colours are back after the white on blue.
  EXPECT_NE(s.screen().find("\x1b[0m", s.screen().rfind("\x1b[0;")), std::string::npos);
}

TEST(CtrlC, AtTheExitQuestionIsANo) {
  Session s;
  s.start();
  ASSERT_TRUE(s.wait_for("DAQ> "));
  s.type("define spec 10\n&poke spec 1 5\nexit\n");
  ASSERT_TRUE(s.wait_for("Exit and lose them? (Y|N)")) << s.screen();
  s.type("\x03");
  ASSERT_TRUE(s.wait_for("Interrupted.")) << s.screen();
  s.type("&type alive\n");
  ASSERT_TRUE(s.wait_for("\nalive ")) << s.screen();
}

TEST(CtrlC, EndsADelayAndAScriptLoopButNotTheProgram) {
  Session s;
  // Each says when it has begun: the delay's text reaches the terminal at its wait, the
  // loop's each time the output buffer fills while it spins.
  s.write_file("wait.daq", "&type waiting\n&delay 100000\n&type not reached\n");
  s.write_file("spin.daq", ";top\n&type spinning\n&goto top\n");
  s.write_file("outer.daq", "spin\n&type not reached\n");
  s.start();
  ASSERT_TRUE(s.wait_for("DAQ> "));
  s.type("wait\n");
  ASSERT_TRUE(s.wait_for("\nwaiting ")) << s.screen();
  s.type("\x03");
  ASSERT_TRUE(s.wait_for("Interrupted.\r\n\r\nDAQ> ")) << s.screen();
  s.type("outer\n");
  ASSERT_TRUE(s.wait_for("\nspinning ")) << s.screen();
  s.type("\x03");
  ASSERT_TRUE(s.wait_for("Interrupted.\r\n\r\nDAQ> ")) << s.screen();
  s.type("&type alive\n");
  ASSERT_TRUE(s.wait_for("\nalive ")) << s.screen();
  s.type("exit\n");
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_EQ(s.screen().find("not reached"), std::string::npos);
}

TEST(CtrlC, InAShellCommandGoesToTheChildOnly) {
  for (bool terminal : {true, false}) {
    Session s({.terminal = terminal});
    s.write_file("nap.daq", "sleep 30\n&type script goes on\n");
    s.start();
    s.type("nap\n");
    ASSERT_TRUE(s.wait_for("DOS> sleep 30")) << s.screen();
    usleep(300000);
    if (terminal) s.type("\x03");
    else s.signal_program(SIGINT);
    ASSERT_TRUE(s.wait_for("\nscript goes on ")) << terminal << s.screen();
    s.type("exit\n");
    EXPECT_EQ(s.exit_status(), 0);
    EXPECT_EQ(s.screen().find("Interrupted"), std::string::npos) << terminal;
  }
}

TEST(CtrlC, ThroughAPipeEndsTheScriptAndTheInputGoesOn) {
  Session s({.terminal = false});
  s.write_file("wait.daq", "&delay 100000\n&type not reached\n");
  s.start();
  s.type("wait\n");
  ASSERT_TRUE(s.wait_for("daq>(wait.daq)"));
  usleep(300000);
  s.signal_program(SIGINT);
  ASSERT_TRUE(s.wait_for("\nInterrupted.\n")) << s.screen();
  s.type("&type next\n");
  ASSERT_TRUE(s.wait_for("\nnext "));
  s.hang_up();
  EXPECT_EQ(s.exit_status(), 0);
}

// ---- output that nobody takes ----

// The number after text in the screen ("" when it is not there).
std::string number_after(const std::string& screen, const std::string& text) {
  size_t at = screen.rfind(text);
  if (at == std::string::npos) return "";
  at += text.size();
  size_t end = screen.find_first_not_of("0123456789", at);
  return screen.substr(at, end - at);
}

// The status code of GET path from the web view on loopback port, or 0 when no answer came
// within timeout_ms.
int http_get_status(int port, const std::string& path, int timeout_ms) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in a {};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      struct pollfd p = {fd, POLLIN, 0};
      char buf[256];
      ssize_t n;
      while (answer.size() < 12 && poll(&p, 1, timeout_ms) > 0 && (n = read(fd, buf, sizeof buf)) > 0)
        answer.append(buf, static_cast<size_t>(n));
    }
  }
  close(fd);
  return answer.rfind("HTTP/1.", 0) == 0 && answer.size() >= 12 ? std::atoi(answer.c_str() + 9) : 0;
}

// A flood of output during a run while the terminal or the pipe is not read (its reader
// stalls, or Ctrl-S stops the terminal): the event path keeps counting, nothing overflows
// the FIFO, and every line comes out in order once it is read again.
TEST(StalledOutput, TheEventPathKeepsCountingWhileNobodyReads) {
  struct Case {
    const char* what;
    bool terminal, ctrl_s;
  } cases[] = {{"a terminal not read", true, false}, {"Ctrl-S", true, true}, {"a pipe not read", false, false}};
  // 0.4 s of events fill the FIFO: a poll point held up for longer loses events.
  const std::string lab = "fifo_depth = 8192\n[[source]]\nadc = 0\nrate = 20000.0\n"
                          "peaks = [ { centroid = 1000.0, width = 30.0 } ]\n";
  for (const Case& c : cases) {
    Session s({.terminal = c.terminal, .web = true});
    // About 1.6 MB: more than a pipe, a terminal and the program's own bound hold.
    s.write_file("flood.daq",
                 "a\n&vars n\n&move 0 &n\n;more\n&add 1 &n\n"
                 "&type line &n of the flood of output that nobody reads for a while ..........\n"
                 "&iflt &n 20000 &goto more\nclear nosuch\ns\n");  // clear's error goes to stderr
    s.start(lab);
    ASSERT_TRUE(s.wait_for("http://127.0.0.1:")) << c.what;
    ASSERT_TRUE(s.wait_for("/")) << c.what;
    const int port = std::atoi(number_after(s.screen(), "http://127.0.0.1:").c_str());
    ASSERT_TRUE(s.wait_for("DAQ> ")) << c.what;
    s.type("define det0 4096\nvector 0 det0\nloadint adc8\n&type ready\n");
    ASSERT_TRUE(s.wait_for("\nready ")) << c.what;
    if (c.ctrl_s) s.type("\x13");
    s.type("flood\nstatus\n");
    usleep(1000000);  // the reader stalls this long, on purpose
    // Meanwhile the poll points go on: the web view answers from them.
    EXPECT_EQ(http_get_status(port, "/api/status", 2000), 200) << c.what;
    usleep(500000);
    if (c.ctrl_s) s.type("\x11");
    ASSERT_TRUE(s.wait_for("line 20000 of the flood")) << c.what << s.screen().substr(s.screen().size() > 3000 ? s.screen().size() - 3000 : 0);
    ASSERT_TRUE(s.wait_for("lost to a full FIFO: ")) << c.what;
    ASSERT_TRUE(s.wait_for("\n")) << c.what;
    EXPECT_EQ(number_after(s.screen(), "lost to a full FIFO: "), "0") << c.what;
    // Some 1.5 s of the run at 20000 events/s were counted.
    EXPECT_GT(std::stoll("0" + number_after(s.screen(), "Events   ")), 25000) << c.what;
    for (int line : {1, 9999, 10000, 19999})
      EXPECT_NE(s.screen().find("\nline " + std::to_string(line) + " of the flood"), std::string::npos) << c.what;
    const std::string error = "ERROR(clear): array nosuch not found";
    EXPECT_NE((c.terminal ? s.screen() : s.read_file("errors.txt")).find(error), std::string::npos) << c.what;
    s.type(c.terminal ? "exit\ny" : "exit\n");  // the counts are not saved: a terminal asks
    EXPECT_EQ(s.exit_status(), 0) << c.what;
  }
}

// SIGTERM while a write waits for a FIFO whose reader does not read (here one already full):
// the session ends at once, its arrays in the recovery folder; the write is not tried again.
TEST(StalledOutput, SigtermEndsAWriteThatWaitsForAFifo) {
  Session s({.terminal = false});
  const std::string fifo = s.dir() + "/p.cdf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int held = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(held, 0);
  const std::string page(4096, 'x');
  while (::write(held, page.data(), page.size()) > 0) {
  }
  s.start();
  s.type("define spec 100\n&poke spec 1 5\nwrite spec p\ny\n");
  ASSERT_TRUE(s.wait_for("Saving spec as file p.cdf.")) << s.screen();
  usleep(200000);  // the write is waiting for room
  const auto sent = std::chrono::steady_clock::now();
  s.signal_program(SIGTERM);
  EXPECT_EQ(s.exit_status(), 128 + SIGTERM) << s.screen();
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count(), 2.0);
  EXPECT_NE(s.screen().find("SIGTERM: the session ends; 1 array is written to"), std::string::npos) << s.screen();
  ASSERT_NE(s.recovery_folder(), "");
  EXPECT_NE(s.read_file(s.recovery_folder() + "/index.txt").find("spec.cdf spec"), std::string::npos);
  ::close(held);
}

// SIGTERM with data/ on a full disk: the arrays go to the home folder, and the message names
// that folder.
TEST(RecoveryPlaces, AFullDataDiskSendsTheArraysHome) {
  Session s({.terminal = false});
  std::filesystem::remove_all(s.dir() + "/data");
  SmallDisk disk(s.dir() + "/data", 32 * 1024);
  SKIP_UNLESS_MOUNTED(disk);
  disk.fill();
  s.start();
  s.type("define spec 100\n&poke spec 1 5\n&type ready\n");
  ASSERT_TRUE(s.wait_for("\nready ")) << s.screen();
  s.signal_program(SIGTERM);
  EXPECT_EQ(s.exit_status(), 128 + SIGTERM) << s.screen();
  const std::string said = "SIGTERM: the session ends; 1 array is written to " + s.dir() + "/daq-recovery-";
  ASSERT_NE(s.screen().find(said), std::string::npos) << s.screen();
  const size_t at = s.screen().find(said) + s.dir().size() + std::string("SIGTERM: the session ends; 1 array is written to /").size();
  const std::string folder = s.screen().substr(at, s.screen().find("/ ", at) - at);
  EXPECT_NE(s.read_file(folder + "/index.txt").find("spec.cdf spec 0 100 5"), std::string::npos) << folder;
  EXPECT_NE(s.screen().find("(listed in index.txt)"), std::string::npos);
}

}  // namespace
}  // namespace daq::test
