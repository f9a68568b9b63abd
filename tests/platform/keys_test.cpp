// Terminal bytes and escape sequences as BIOS key codes, from a text, a pipe and a terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/keys.h"
#include "platform/platform.h"
#include "support/test_daq.h"

namespace daq {
namespace {

struct EscapeCase {
  const char* seq;
  int code;
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.seq)) << " -> " << c.code;
}

class Escapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escapes, MapToWholeKeyCodes) {
  const auto* p = reinterpret_cast<const unsigned char*>(GetParam().seq);
  size_t used = 0;
  EXPECT_EQ(bios_key_for_escape(p, std::strlen(GetParam().seq), used), GetParam().code) << GetParam().seq + 1;
  EXPECT_EQ(used, std::strlen(GetParam().seq)) << GetParam().seq + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Escapes,
    ::testing::Values(
        // F1-F10, both forms of F1-F4; Shift, Alt and Ctrl as ;2 ;3 ;5.
        EscapeCase{"\x1bOP", 0x3B00}, EscapeCase{"\x1bOQ", 0x3C00}, EscapeCase{"\x1bOR", 0x3D00},
        EscapeCase{"\x1bOS", 0x3E00}, EscapeCase{"\x1b[11~", 0x3B00}, EscapeCase{"\x1b[12~", 0x3C00},
        EscapeCase{"\x1b[13~", 0x3D00}, EscapeCase{"\x1b[14~", 0x3E00}, EscapeCase{"\x1b[15~", 0x3F00},
        EscapeCase{"\x1b[17~", 0x4000}, EscapeCase{"\x1b[18~", 0x4100}, EscapeCase{"\x1b[19~", 0x4200},
        EscapeCase{"\x1b[20~", 0x4300}, EscapeCase{"\x1b[21~", 0x4400},
        EscapeCase{"\x1b[1;5P", 0x5E00}, EscapeCase{"\x1b[1;5Q", 0x5F00}, EscapeCase{"\x1b[1;5R", 0x6000},
        EscapeCase{"\x1b[1;5S", 0x6100}, EscapeCase{"\x1b[15;5~", 0x6200}, EscapeCase{"\x1b[17;5~", 0x6300},
        EscapeCase{"\x1b[18;5~", 0x6400}, EscapeCase{"\x1b[19;5~", 0x6500}, EscapeCase{"\x1b[20;5~", 0x6600},
        EscapeCase{"\x1b[21;5~", 0x6700},
        EscapeCase{"\x1b[1;2P", 0x5400}, EscapeCase{"\x1b[1;2S", 0x5700}, EscapeCase{"\x1b[15;2~", 0x5800},
        EscapeCase{"\x1b[21;2~", 0x5D00},
        EscapeCase{"\x1b[1;3P", 0x6800}, EscapeCase{"\x1b[1;3S", 0x6B00}, EscapeCase{"\x1b[15;3~", 0x6C00},
        EscapeCase{"\x1b[21;3~", 0x7100},
        // Cursor keys, normal and application mode; Ctrl-arrows.
        EscapeCase{"\x1b[A", key::Up}, EscapeCase{"\x1b[B", key::Down}, EscapeCase{"\x1b[C", key::Right},
        EscapeCase{"\x1b[D", key::Left}, EscapeCase{"\x1bOA", key::Up}, EscapeCase{"\x1bOB", key::Down},
        EscapeCase{"\x1bOC", key::Right}, EscapeCase{"\x1bOD", key::Left},
        EscapeCase{"\x1b[1;5A", 0x8D00}, EscapeCase{"\x1b[1;5B", 0x9100}, EscapeCase{"\x1b[1;5C", 0x7400},
        EscapeCase{"\x1b[1;5D", 0x7300}, EscapeCase{"\x1b[1;2A", key::Up},
        // Editing keys, and their Ctrl forms.
        EscapeCase{"\x1b[H", key::Home}, EscapeCase{"\x1b[1~", key::Home}, EscapeCase{"\x1bOH", key::Home},
        EscapeCase{"\x1b[F", key::End}, EscapeCase{"\x1b[4~", key::End}, EscapeCase{"\x1bOF", key::End},
        EscapeCase{"\x1b[5~", key::PageUp}, EscapeCase{"\x1b[6~", key::PageDown},
        EscapeCase{"\x1b[2~", key::Insert}, EscapeCase{"\x1b[3~", key::Delete},
        EscapeCase{"\x1b[1;5H", 0x7700}, EscapeCase{"\x1b[1;5F", 0x7500}, EscapeCase{"\x1b[5;5~", 0x8400},
        EscapeCase{"\x1b[6;5~", 0x7600}, EscapeCase{"\x1b[E", 0x4C00},
        // The keypad in application mode: digits with NumLock on, ".", Enter, "+", "-", "*".
        EscapeCase{"\x1bOp", 0x5230}, EscapeCase{"\x1bOq", 0x4F31}, EscapeCase{"\x1bOr", 0x5032},
        EscapeCase{"\x1bOs", 0x5133}, EscapeCase{"\x1bOt", 0x4B34}, EscapeCase{"\x1bOu", 0x4C35},
        EscapeCase{"\x1bOv", 0x4D36}, EscapeCase{"\x1bOw", 0x4737}, EscapeCase{"\x1bOx", 0x4838},
        EscapeCase{"\x1bOy", 0x4939}, EscapeCase{"\x1bOn", 0x532E}, EscapeCase{"\x1bOM", key::Enter},
        EscapeCase{"\x1bOk", key::KeypadPlus}, EscapeCase{"\x1bOm", key::KeypadMinus},
        EscapeCase{"\x1bOj", 0x372A},
        // Esc then a letter: Alt with that letter, whatever its case.
        EscapeCase{"\x1bx", 0x2D00}, EscapeCase{"\x1bG", 0x2200}, EscapeCase{"\x1b" "c", 0x2E00},
        // Whole sequences that name no key are taken whole, as no key (code 0).
        EscapeCase{"\x1b[99~", 0}, EscapeCase{"\x1b[?1;2c", 0}, EscapeCase{"\x1b[2;5A", 0}));

TEST(Keys, PlainBytesCarryTheirScanCodes) {
  EXPECT_EQ(bios_key_for_byte('\r'), key::Enter);
  EXPECT_EQ(bios_key_for_byte('\n'), key::Enter);
  EXPECT_EQ(bios_key_for_byte(27), key::Esc);
  EXPECT_EQ(bios_key_for_byte(127), key::Backspace);
  EXPECT_EQ(bios_key_for_byte('a'), 0x1E61);
  EXPECT_EQ(bios_key_for_byte('A'), 0x1E41);
  EXPECT_EQ(bios_key_for_byte('1'), 0x0231);
  EXPECT_EQ(bios_key_for_byte('0'), 0x0B30);
  EXPECT_EQ(bios_key_for_byte('+'), 0x0D2B);  // Shift-= on the main keyboard
  EXPECT_EQ(bios_key_for_byte(' '), 0x3920);
  EXPECT_EQ(bios_key_for_byte(3), 0x2E03);     // Ctrl-C
  EXPECT_EQ(bios_key_for_byte(0x18), 0x2D18);  // Ctrl-X
  EXPECT_EQ(bios_key_for_byte(0x1C), 0x2B1C);  // Ctrl-backslash
}

// An Esc is the Esc key alone when another Esc, a byte that starts no sequence, or the end
// of the input follows; the byte after it is then a key of its own.
TEST(Keys, EscAloneAndIncompleteSequences) {
  struct Case {
    std::string bytes;
    bool more_may_come;
    int code;
    size_t used;
  } cases[] = {
      {"\x1b", true, 0, 0},          {"\x1b[", true, 0, 0},        {"\x1b[1", true, 0, 0},
      {"\x1b[1;5", true, 0, 0},      {"\x1bO", true, 0, 0},        {"\x1b", false, key::Esc, 1},
      {"\x1b[", false, key::Esc, 1}, {"\x1b[1;5", false, key::Esc, 1},
      {"\x1bO", false, 0x1800, 2},  // Alt-O
      {"\x1bOz", true, 0x1800, 2},   {"\x1b\x1b[A", true, key::Esc, 1}, {"\x1b" "1", true, key::Esc, 1},
      {"\x1b\r", true, key::Esc, 1}, {"\x1b[1\x1b", true, key::Esc, 1},
      {"\x1b[1;1;1;1;1;1;1;1;1;1;1;1", true, key::Esc, 1},  // too long to be a key
  };
  for (const Case& c : cases) {
    size_t used = 99;
    int code = bios_key_for_escape(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), used,
                                   c.more_may_come);
    EXPECT_EQ(code, c.code) << c.bytes.substr(1) << " more " << c.more_may_come;
    EXPECT_EQ(used, c.used) << c.bytes.substr(1) << " more " << c.more_may_come;
  }
}

TEST(Keys, KeypadFollowsNumLockAndShift) {
  EXPECT_EQ(bios_key_for_keypad('7', 0, true), 0x4737);
  EXPECT_EQ(bios_key_for_keypad('7', 0, false), key::Home);
  EXPECT_EQ(bios_key_for_keypad('7', kShiftHeld, true), key::Home);
  EXPECT_EQ(bios_key_for_keypad('7', kShiftHeld, false), 0x4737);
  EXPECT_EQ(bios_key_for_keypad('5', 0, false), 0x4C00);
  EXPECT_EQ(bios_key_for_keypad('.', 0, false), key::Delete);
  EXPECT_EQ(bios_key_for_keypad('0', 0, false), key::Insert);
  EXPECT_EQ(bios_key_for_keypad('7', kCtrlHeld, true), 0x7700);
  EXPECT_EQ(bios_key_for_keypad('+', 0, false), key::KeypadPlus);
  EXPECT_EQ(bios_key_for_keypad('\r', 0, true), key::Enter);
  EXPECT_EQ(bios_key_for_keypad('3', kAltHeld, true), 0);  // Alt composes a character code
}

TEST(Keys, TextInputSharesTheKeyServiceWithWindowKeys) {
  test::TestDaq t("ab\x1b[A\x1bOk\x1b\x1bx\x1b");
  Console& c = t.d.platform.console;
  c.push_key(key::F(5));
  EXPECT_TRUE(c.key_waiting());
  std::vector<int> codes;
  for (int code; (code = c.read_key()) != -1;) codes.push_back(code);
  EXPECT_EQ(codes, (std::vector<int>{key::F(5), 0x1E61, 0x3062, key::Up, key::KeypadPlus, key::Esc, 0x2D00, key::Esc}));
  EXPECT_FALSE(c.key_waiting());
}

// Standard input as a pipe: the test's own standard input is swapped for one for the while.
class PipedKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_stdin_ = dup(0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    dup2(fds[0], 0);
    close(fds[0]);
    writer_ = fds[1];
    platform_.console.open_stdin();
  }
  void TearDown() override {
    if (later_.joinable()) later_.join();
    if (writer_ >= 0) close(writer_);
    dup2(saved_stdin_, 0);
    close(saved_stdin_);
  }
  void send(const std::string& bytes) { ASSERT_EQ(write(writer_, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
  // The rest of the bytes a while later, then the end of the pipe.
  void send_later_and_end(std::string bytes) {
    later_ = std::thread([this, bytes] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      if (!bytes.empty()) (void)!write(writer_, bytes.data(), bytes.size());
      close(writer_);
      writer_ = -1;
    });
  }
  std::vector<int> keys_to_end() {
    std::vector<int> codes;
    for (int code; (code = platform_.console.read_key()) != -1;) codes.push_back(code);
    return codes;
  }

  Platform platform_;
  int saved_stdin_ = -1, writer_ = -1;
  std::thread later_;
};

TEST_F(PipedKeys, ASequenceSplitAcrossWritesWaitsForItsRest) {
  send("z\x1b[1");
  send_later_and_end("5;5~\x1bOM");
  EXPECT_EQ(keys_to_end(), (std::vector<int>{0x2C7A, key::CtrlF(5), key::Enter}));
}

TEST_F(PipedKeys, AnEscAtTheEndOfThePipeIsTheEscKey) {
  send("\x1b[1;5");
  send_later_and_end("");
  // The Esc alone, then what followed it as keys of their own.
  EXPECT_EQ(keys_to_end(), (std::vector<int>{key::Esc, 0x1A5B, 0x0231, 0x273B, 0x0635}));
}

// At a terminal the rest of a sequence comes within a few milliseconds: an Esc followed by
// nothing for 50 ms is the Esc key, and a letter typed after that pause is a key of its own.
TEST(TerminalKeys, EscFollowedByAPauseIsTheEscKey) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Platform p;
    p.console.open_stdin();
    for (int i = 0; i < 4; ++i) std::fprintf(p.console.out(), "[%x]", p.console.read_key());
    std::fflush(p.console.out());
    _exit(0);
  }
  auto type = [&](const char* bytes) { ASSERT_GT(write(master, bytes, std::strlen(bytes)), 0); };
  std::string screen;
  auto read_until = [&](const std::string& text) {
    for (int i = 0; i < 300 && screen.find(text) == std::string::npos; ++i) {
      struct pollfd pfd = {master, POLLIN, 0};
      char buf[256];
      if (poll(&pfd, 1, 10) > 0) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        screen.append(buf, static_cast<size_t>(n));
      }
    }
    return screen.find(text) != std::string::npos;
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the child in raw mode
  type("\x1b");
  EXPECT_TRUE(read_until("[11b]")) << screen;  // Esc, without waiting for another key
  type("\x1b[A");
  type("\x1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  type("x");
  EXPECT_TRUE(read_until("[11b][4800][11b][2d78]")) << screen;
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
}

}  // namespace
}  // namespace daq
