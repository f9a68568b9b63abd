// The program on a terminal: line editing and history through readline, run on a
// pseudo-terminal as an operator would use it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

class Terminal {
 public:
  // lab: the simulated laboratory's file, when one is wanted.
  explicit Terminal(const std::string& lab = "") {
    char dir[] = "/tmp/daq-tty-XXXXXX";
    home_ = mkdtemp(dir);
    if (!lab.empty()) {
      FILE* f = std::fopen((home_ + "/lab.toml").c_str(), "w");
      std::fputs(lab.c_str(), f);
      std::fclose(f);
    }
    pid_ = forkpty(&fd_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (chdir(home_.c_str()) != 0) _exit(126);
      setenv("HOME", home_.c_str(), 1);
      setenv("DAQ_ROOT", home_.c_str(), 1);
      setenv("TERM", "xterm", 1);
      setenv("DAQ_DISPLAY", "none", 1);
      if (!lab.empty()) setenv("DAQ_LAB", "lab.toml", 1);
      execl(DAQ_BINARY, DAQ_BINARY, nullptr);
      _exit(127);
    }
  }
  ~Terminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::system(("rm -rf " + home_).c_str());
  }
  void type(const std::string& keys) { ASSERT_EQ(write(fd_, keys.data(), keys.size()), (ssize_t)keys.size()); }
  // Reads the screen output until text appears (or 5 seconds pass).
  bool wait_for(const std::string& text, int tries = 500) {
    for (int i = 0; i < tries; ++i) {
      if (screen_.find(text, seen_) != std::string::npos) {
        seen_ = screen_.find(text, seen_) + text.size();
        return true;
      }
      struct pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, 10) > 0) {
        char buf[4096];
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) return false;
        screen_.append(buf, static_cast<size_t>(n));
      }
    }
    return false;
  }
  // Waits until the program reads the terminal key by key (its line editor is active), so that
  // Tab, Ctrl-U and Ctrl-D reach it rather than the terminal's own line discipline.
  bool wait_raw() {
    for (int i = 0; i < 500; ++i) {
      struct termios t;
      if (tcgetattr(fd_, &t) == 0 && !(t.c_lflag & ICANON)) return true;
      wait_for("\x01never\x01", 1);
    }
    return false;
  }
  int exit_status() {
    int status = 0;
    for (int i = 0; i < 500 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
      char buf[4096];
      struct pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, 10) > 0 && read(fd_, buf, sizeof buf) <= 0) usleep(10000);
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& screen() const { return screen_; }
  const std::string& home() const { return home_; }

 private:
  std::string home_, screen_;
  size_t seen_ = 0;
  int fd_ = -1;
  pid_t pid_ = -1;
};

TEST(Terminal, EditsLinesKeepsHistoryAndExits) {
  Terminal t;
  ASSERT_TRUE(t.wait_for("DAQ> "));
  t.type("define spec 100\r");
  ASSERT_TRUE(t.wait_for("Array spec defined, length 100")) << t.screen();
  ASSERT_TRUE(t.wait_for("DAQ> "));
  ASSERT_TRUE(t.wait_raw());
  // Editing: the typo is mended with the arrow keys and backspace before Enter.
  t.type("defxne x 5\x1b[D\x1b[D\x1b[D\x1b[D\x1b[D\x1b[D\x7fi\r");
  ASSERT_TRUE(t.wait_for("Array x defined, length 5")) << t.screen();
  ASSERT_TRUE(t.wait_for("DAQ> "));
  ASSERT_TRUE(t.wait_raw());
  // History: Up twice brings back the first line.
  t.type("\x1b[A\x1b[A\r");
  ASSERT_TRUE(t.wait_for("Array spec already defined.")) << t.screen();
  t.type("exit\r");
  EXPECT_EQ(t.exit_status(), 0);
  std::string history;
  FILE* f = std::fopen((t.home() + "/.daq_history").c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[256];
  while (std::fgets(line, sizeof line, f)) history += line;
  std::fclose(f);
  EXPECT_NE(history.find("define spec 100"), std::string::npos);
}

TEST(Terminal, PressEnterTakesOneRawKey) {
  Terminal t;
  ASSERT_TRUE(t.wait_for("DAQ> "));
  std::string defines;
  for (int i = 0; i < 21; ++i) defines += "define a" + std::to_string(i) + " 4\r";
  t.type(defines);
  ASSERT_TRUE(t.wait_for("Array a20 defined")) << t.screen();
  t.type("q\r");
  ASSERT_TRUE(t.wait_for("Press enter to continue....")) << t.screen();
  t.type("z");  // any key, without Enter
  ASSERT_TRUE(t.wait_for("a20")) << t.screen();
  ASSERT_TRUE(t.wait_for("Free core is:"));
  t.type("exit\r");
  EXPECT_EQ(t.exit_status(), 0);
}

TEST(Terminal, TabCompletesCommandsArraysAndHandlers) {
  Terminal t;
  ASSERT_TRUE(t.wait_for("DAQ> "));
  ASSERT_TRUE(t.wait_raw());
  t.type("def\t");  // "def" is also a command, but the one completion is "define"
  ASSERT_TRUE(t.wait_for("define ")) << t.screen();
  t.type("det0 100\r");
  ASSERT_TRUE(t.wait_for("Array det0 defined, length 100")) << t.screen();
  ASSERT_TRUE(t.wait_for("DAQ> "));
  ASSERT_TRUE(t.wait_raw());
  t.type("plot de\t");
  ASSERT_TRUE(t.wait_for("plot det0 ")) << t.screen();
  t.type("\x15tplot de\tstop 50\r");  // Ctrl-U empties the line first
  ASSERT_TRUE(t.wait_for("det0: channels 0-50")) << t.screen();
  ASSERT_TRUE(t.wait_for("DAQ> "));
  ASSERT_TRUE(t.wait_raw());
  t.type("loadint ad\t\rq\r");
  ASSERT_TRUE(t.wait_for("8 ADC (vector 0 - 7 and event vectors 10 - 17)")) << t.screen();
  t.type("exit\r");
  EXPECT_EQ(t.exit_status(), 0);
}

TEST(Terminal, ExitAsksBeforeUnsavedCountsAreLost) {
  Terminal t;
  ASSERT_TRUE(t.wait_for("DAQ> "));
  t.type("mkdir data\rdisk 0\rdefine spec 100\rdefine other 10\rclear spec 5\r");
  ASSERT_TRUE(t.wait_for("Array other defined")) << t.screen();
  t.type("exit\r");
  ASSERT_TRUE(t.wait_for("These arrays have counts that are not saved:\r\n  spec\r\nExit and lose them? (Y|N)"))
      << t.screen();
  t.type("n");  // anything but y keeps the program and its counts
  t.type("integrate spec 0 99\r&type &return1 counts kept\r");
  ASSERT_TRUE(t.wait_for("500 counts kept")) << t.screen();
  t.type("save spec\r");
  ASSERT_TRUE(t.wait_for("Saving spec as file data/dsk0000/tag0000.dat.")) << t.screen();
  t.type("exit\r");
  EXPECT_EQ(t.exit_status(), 0);
  EXPECT_EQ(t.screen().find("Exit and lose them?", t.screen().find("Saving spec")), std::string::npos) << t.screen();
}

TEST(Terminal, CtrlDOnAnEmptyLineIsExit) {
  Terminal t;
  ASSERT_TRUE(t.wait_for("DAQ> "));
  t.type("define spec 100\rclear spec 5\r");
  ASSERT_TRUE(t.wait_for("Array spec defined")) << t.screen();
  ASSERT_TRUE(t.wait_for("DAQ> "));  // after define
  ASSERT_TRUE(t.wait_for("DAQ> "));  // after clear
  ASSERT_TRUE(t.wait_raw());
  t.type("q\x04");  // on a line that holds text it is the line editor's delete
  t.type("\x15\x04");
  ASSERT_TRUE(t.wait_for("exit")) << t.screen();
  ASSERT_TRUE(t.wait_for("Exit and lose them? (Y|N)")) << t.screen();
  t.type("y");
  EXPECT_EQ(t.exit_status(), 0);
}

// Output that comes while a line is typed (here the idle poll's save of a full event buffer)
// is followed by the prompt and the line typed so far, and the line goes on from there.
TEST(Terminal, OutputWhileALineIsTypedIsFollowedByThePromptAndTheLine) {
  Terminal t("[[source]]\nadc = 0\nrate = 200.0\npeaks = [ { centroid = 1000.0, width = 30.0 } ]\n");
  ASSERT_TRUE(t.wait_for("DAQ> "));
  t.type("mkdir data\rdisk 1\rdefine sp 4096\rvector 0 sp\rdefine ev 100 type 10\rvector 10 ev\rloadint adc8\r&type ready\r");
  ASSERT_TRUE(t.wait_for("ready ")) << t.screen();
  ASSERT_TRUE(t.wait_raw());
  t.type("a\r");
  ASSERT_TRUE(t.wait_for("DAQ> ")) << t.screen();
  ASSERT_TRUE(t.wait_raw());
  t.type("&type sta");
  ASSERT_TRUE(t.wait_for("contains data from adc 0")) << t.screen();
  ASSERT_TRUE(t.wait_for("\r\nDAQ> &type sta")) << t.screen();
  t.type("ys typed\r");
  ASSERT_TRUE(t.wait_for("\nstays typed ")) << t.screen();
  t.type("s\rexit\ry");
  EXPECT_EQ(t.exit_status(), 0);
}

// An error that writes no prompt (a script word during a run): the next line is edited on a
// line of its own with no prompt, so that a redraw (Ctrl-L) shows the line alone, never the
// error text as its prompt.
TEST(Terminal, AfterAnErrorWithoutAPromptTheLineIsEditedAlone) {
  Terminal t("[[source]]\nadc = 0\nrate = 20.0\npeaks = [ { centroid = 1000.0, width = 30.0 } ]\n");
  ASSERT_TRUE(t.wait_for("DAQ> "));
  t.type("define sp 4096\rvector 0 sp\rloadint adc8\r&type ready\r");
  ASSERT_TRUE(t.wait_for("ready ")) << t.screen();
  ASSERT_TRUE(t.wait_raw());
  t.type("a\r");
  ASSERT_TRUE(t.wait_for("DAQ> ")) << t.screen();
  ASSERT_TRUE(t.wait_raw());
  t.type("somescript\r");
  ASSERT_TRUE(t.wait_for("Acquisition in progress.")) << t.screen();
  t.type("&type next");
  ASSERT_TRUE(t.wait_for("&type next")) << t.screen();
  t.type("\x0c");  // Ctrl-L: the screen is cleared and the line drawn again
  ASSERT_TRUE(t.wait_for("\x1b[2J")) << t.screen();
  ASSERT_TRUE(t.wait_for("&type next")) << t.screen();
  const std::string redrawn = t.screen().substr(t.screen().rfind("\x1b[2J"));
  EXPECT_EQ(redrawn.find("progress"), std::string::npos) << redrawn;
  t.type(" line\r");
  ASSERT_TRUE(t.wait_for("\nnext line ")) << t.screen();
  t.type("s\rexit\ry");
  EXPECT_EQ(t.exit_status(), 0);
}

}  // namespace
