/*
 * Checks the operations that write to the console, the text screen, the run log and the hardware
 * ports, and those that read typed input. Commands run through a whole interpreter, and the tests
 * compare the captured output, then look into the variables, the screen model or the log file
 * where output alone does not tell enough. Variables are kept per level, so a script's values are
 * found at index 1 and the keyboard's at index 0.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lang/script_ops_fixture.h"

namespace daq::test {
namespace {

using TerminalOps = ScriptTest;

// &type starts a new line and puts a space after each token, while &cat joins tokens with nothing
// between them, so only the quoted "c d" keeps its space. &nl ignores its operands, and an empty
// &type still writes its line break.
TEST_F(TerminalOps, TokenListsToTheOutput) {
  std::string out = run_script("&move 42 &1\n&type Counts: &1\n&cat a b \"c d\" > |\n&nl x y\n&type\n");
  EXPECT_EQ(out, "\nCounts: 42 abc d>|\n\n");
}

// Cursor moves, clearing and mode changes add nothing to the output, but the screen model still
// follows them: the colour 4 is kept in the low four bits of the attribute, even after &textmode.
TEST_F(TerminalOps, ConsoleOutputIsPlainTextWithoutATerminal) {
  std::string out = run_script("&typew one two\n&catw a b\n&opentop\n&gotoxy 3 4\n&typew three\n"
                               "&clrscr\n&textcolor 4\n&textmode 3\n");
  EXPECT_EQ(out, "\none two ab\nthree ");
  EXPECT_EQ(t.d.platform.screen.attr() & 0x0F, 4);
}

TEST(TerminalScreen, WindowModel) {
  TestDaq t;
  TextScreen& s = t.d.platform.screen;
  // Positions are relative to the window, which is 80 columns by 12 rows here, so row 12 is its
  // last.
  s.window(1, 13, 80, 24);
  EXPECT_EQ(s.where_x(), 1);
  s.gotoxy(79, 12);
  s.write("abc");  // wraps at the right edge, scrolls at the bottom
  // "a" and "b" fill columns 79 and 80, "c" goes to column 1 of the scrolled last row, and the
  // cursor ends at column 2.
  EXPECT_EQ(s.where_x(), 2);
  EXPECT_EQ(s.where_y(), 12);
  s.gotoxy(81, 1);  // outside the window: ignored
  EXPECT_EQ(s.where_x(), 2);
  s.window(1, 1, 81, 12);  // not on the screen: ignored
  EXPECT_EQ(s.current_window().top, 13);
  s.text_mode(1);  // 40 columns, the whole screen again
  EXPECT_EQ(s.current_window().right, 40);
  EXPECT_EQ(s.current_window().top, 1);
}

// Each message names the operand that failed, so the two &gotoxy lines, bad in x and then in y,
// need different texts.
TEST_F(TerminalOps, IntegerOperandMessages) {
  std::string out = t.run("&gotoxy a 1\n&gotoxy 1 b\n&textattr x\n&textcolor x\n&textbackground x\n"
                          "&textmode x\n&delay x\n&geninterrupt x\n");
  for (const char* m :
       {"\nERROR(Token): &gotoxy x not integer type.\n", "\nERROR(Token): &gotoxy y not integer type.\n",
        "\nERROR(Token): &textattr attribute not integer type.\n",
        "\nERROR(Token): &textcolor color not integer type.\n",
        "\nERROR(Token): &textbackground color not integer type.\n",
        "\nERROR(Token): &textmode mode not integer type.\n", "\nERROR(Token): &delay time not integer type.\n",
        "\nERROR(Token): &geninterrupt intnum not integer type.\n"})
    EXPECT_NE(out.find(m), std::string::npos) << m;
}

TEST_F(TerminalOps, DelayWaitsThroughThePlatformClock) {
  double before = t.d.platform.clock.seconds();
  t.run("&delay 250\n");
  // The operand is in milliseconds and the clock in seconds, so 250 must move the clock by at
  // least 0.25.
  EXPECT_GE(t.d.platform.clock.seconds() - before, 0.25);
}

// If &read took script text, the "rem" line would turn up in a variable.
TEST_F(TerminalOps, ReadTakesTheConsoleNotTheScript) {
  std::string out = run_script("&read &3\n&iread &4\n&fread &5\n&type &3 &4 &5\nrem not-this-line\n", "t",
                               "typed text that is long\n12\n1.5\n");
  // The typed line is cut to 15 characters and its remainder dropped; otherwise &iread would meet
  // "is long" instead of 12.
  EXPECT_STREQ(t.d.vars.var_value[1][3], "typed text that");
  EXPECT_EQ(t.d.vars.var_kind[1][3], T_NAME);
  EXPECT_EQ(t.d.vars.var_kind[1][4], T_INTEGER);
  EXPECT_EQ(t.d.vars.var_kind[1][5], T_FLOATING);
  EXPECT_NE(out.find("\ntyped text that 12 1.5 "), std::string::npos) << out;
}

// At the keyboard the rest of the command's own line is passed over, and the value comes from the
// line after it.
TEST_F(TerminalOps, ReadAtTheKeyboardTakesTheNextLine) {
  std::string out = t.run("&read &2 rest of line\nhello\n&type &2\n");
  EXPECT_STREQ(t.d.vars.var_value[0][2], "hello");
  EXPECT_NE(out.find("\nhello "), std::string::npos);
}

// With no input left, the variable keeps its "Undefined" text and the script carries on. The
// second run covers four bad destinations: a plain number, an unknown name, an index out of range
// and a fraction.
TEST_F(TerminalOps, ReadAtTheEndOfTheConsole) {
  std::string out = run_script("&read &3\n&type after\n");
  EXPECT_NE(out.find("\nERROR(Token): &read console input has ended, nothing read.\n\nafter "),
            std::string::npos) << out;
  EXPECT_STREQ(t.d.vars.var_value[1][3], "Undefined");
  std::string errors = t.run("&read 3\n&read &x\n&read &99\n&read &1.5\n");
  EXPECT_NE(errors.find("\nERROR(Token): &read needs &n for destination\n"), std::string::npos);
  EXPECT_NE(errors.find("\nERROR(Token): &read undefined variable x."), std::string::npos);
  EXPECT_NE(errors.find("\nERROR(Token): &read &99 variable range error.\n"), std::string::npos);
  EXPECT_NE(errors.find("\nERROR(Token): &read 1.5 need variable.\n"), std::string::npos);
}

// A token list is written token by token as it is read: the messages of an operation inside
// the list come after the text before it and before the text after it.
TEST_F(TerminalOps, TokenListsWriteAsTheyRead) {
  // &20 is just past the last variable, as numbering starts at 0. It writes two messages and then
  // stands in the list as &UNDEF.
  const char* range = "\nERROR(Token): Variable &20 out of range (20 max.)\n\n ERROR(token): Undefined &command 20\n";
  const std::pair<const char*, std::string> cases[] = {
      {"&type", std::string("\na ") + range + "&UNDEF b "},
      {"&cat", std::string("a") + range + "&UNDEFb"},
      {"&typew", std::string("\na ") + range + "&UNDEF b "},
      {"&catw", std::string("a") + range + "&UNDEFb"},
  };
  for (const auto& [op, expected] : cases) {
    TestDaq fresh;
    // Comparing the whole output proves the order: "a" comes out before the messages and "b" after
    // them.
    EXPECT_EQ(fresh.run(std::string(op) + " a &20 b\n"), expected + "\nDAQ> ") << op;
  }
  // The run log is opened before the list is read.
  std::string out = t.run("&log a &20 b\n");
  // Position 0 means the failed open is reported first. The list is read all the same, since its
  // range message follows.
  EXPECT_EQ(out.find("\nERROR(save): Cannot open data/dsk0000/daq.log"), 0u) << out;
  EXPECT_NE(out.find(range), std::string::npos) << out;
}

// The disk number picks the folder, 3 giving dsk0003. The operation does not create a missing
// folder, so the first attempt leaves no file, and the text read back at the end holds only the
// two later entries, each begun by a line break.
TEST_F(TerminalOps, LogAppendsToTheDiskFolder) {
  t.d.files.current_disk = 3;
  std::string out = t.run("&log run &1 started\n");
  EXPECT_NE(out.find("\nERROR(save): Cannot open data/dsk0003/daq.log"
                     "\n             Possible read/only file or bad path"
                     "\n             Error 2 (No such file or directory)\n"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("data/dsk0003/daq.log"));
  std::filesystem::create_directories("data/dsk0003");
  t.run("&move 7 &1\n&log run &1 started\n&log second\n");
  std::ifstream f("data/dsk0003/daq.log");
  std::stringstream text;
  text << f.rdbuf();
  EXPECT_EQ(text.str(), "\nrun 7 started \nsecond ");
}

// Operands are checked before the bus is used, so a line with valid operands gets as far as "no
// response". The limits are tried from both sides: a repeat count of 0 is refused while 32767
// passes, and address 256 is refused.
TEST_F(TerminalOps, BusOperandChecks) {
  const std::pair<const char*, const char*> cases[] = {
      {"&in 300 0", "\nERROR:(Token) &in address range (0-255)."},
      {"&in 12 64", "\nERROR:(Token) &in function value range (0-63)."},
      {"&in x 1", "\nERROR:(Token) &in needs address."},
      {"&in 12", "\nERROR:(Token) &in need function value (0-63)."},
      {"&in 0x0C 2", "\nERROR:(Token) &in no response."},
      {"&out 12 2", "\nERROR:(Token) &out need integer data to output"},
      {"&out 256 2 1", "\nERROR:(Token) &out address range (0-255)."},
      {"&out 12 2 0xFFFF", "\nERROR:(Token) &out no response."},
      {"&pulse 5 0 1", "\nERROR:(Token) &pulse repeat count range (1-32767)."},
      {"&pulse 5 32767 1", "\nERROR:(Token) &pulse no response."},
      {"&pulse 5 x 1", "\nERROR:(Token) &pulse needs repeat count (1-32767)."},
      {"&pulse -1 1 1", "\nERROR:(Token) &pulse address range (0-255)."},
      {"&pulse 5 1 x", "\nERROR:(Token) &pulse needs integer data to output"},
      {"&inport x", "\nERROR:(Token) &inport needs port."},
      {"&outport 0x300 x", "\nERROR:(Token) &outport needs data."},
      {"&print hello", "\nError:(&print) Out of paper or not ready"},
  };
  for (const auto& [line, message] : cases) {
    TestDaq fresh;
    // "&type rest" shares the line, so in a case like "&in 12" the missing operand is followed by
    // another operation, not by the line's end. Only the next line is required to run; whether
    // "rest" appears is left open.
    std::string out = fresh.run(std::string(line) + " &type rest\n&type next\n");
    EXPECT_NE(out.find(message), std::string::npos) << line << "\n" << out;
    EXPECT_NE(out.find("\nnext "), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace daq::test
