/*
 * Runs condition, skip, jump and keyboard-test operations through a whole interpreter and compares
 * what they write. Most tests feed text in, either typed with t.run or as a script file with
 * run_script, and look for the marker words that &type prints: a word present shows the line ran,
 * a word absent shows it was skipped. The ControlJump tests go below that level and pull tokens
 * one at a time from a script set up by hand, so that the line count after a jump can be checked.
 */
#include <string>

#include "lang/script_ops_fixture.h"

namespace daq::test {
namespace {

using ControlOps = ScriptTest;

struct ConditionCase {
  const char* line;
  bool runs;
};

// The marker on the condition's own line may or may not run, but the one on the next line must,
// since a false condition drops only its line. Some expectations are easy to break: 65536 and
// 32768 are not above zero, as they are 0 and -32768 in signed 16 bits; abc, info and 0x10 equal 0
// under .eq., while 1e3 does exceed 999; an unknown operator such as .foo. counts as false.
TEST_F(ControlOps, ConditionsGuardTheRestOfTheirLine) {
  const ConditionCase cases[] = {
      {"&ifgt 10 9", true},          {"&ifgt 9 10", false},        {"&ifgteq 3 3.0", true},
      {"&iflt -1 0", true},          {"&iflteq 2 1", false},       {"&ifgtzero 1", true},
      {"&ifgtzero 65536", false},    {"&ifgtzero 32768", false},   {"&ifdef spec", true},
      {"&ifdef other", false},       {"&ifndef other", true},      {"&ifnotdef spec", false},
      {"&if 2 .gt. 1", true},        {"&if 2 \">\" 1", true},      {"&if 1 \">=\" 1", true},
      {"&if 1 .eqlt. 0", false},     {"&if abc .eq. 0", true},     {"&if abc == abd", false},
      {"&if abc !== abd", true},     {"&if 1 .neq. 1", false},     {"&if 1 .foo. 1", false},
      {"&ifeq abc abc", true},       {"&ifneq abc abc", false},    {"&if 0x10 .eq. 0", true},
      {"&if info .eq. 0", true},     {"&ifgt 1e3 999", true},
  };
  for (const ConditionCase& c : cases) {
    // A new interpreter for each case keeps the definition of spec, which the &ifdef cases rely
    // on, from being made twice.
    TestDaq fresh;
    std::string out = fresh.run(std::string("define spec 10\n") + c.line + " &type yes\n&type next\n");
    EXPECT_EQ(out.find("\nyes ") != std::string::npos, c.runs) << c.line;
    EXPECT_NE(out.find("\nnext "), std::string::npos) << c.line;
  }
}

// Braces are counted while skipping: the inner closing brace must not end the skip, so "still"
// stays unwritten and "after" is the first output.
TEST_F(ControlOps, FalseConditionSkipsANestedBlock) {
  std::string out = run_script(
      "&ifgt 1 2 {\n&type skipped\n{\n&type nested\n}\n&type still\n}\n&type after\n"
      "&ifgt 2 1 {\n&type inside\n}\n");
  EXPECT_EQ(out, "\nafter \ninside ");
}

// The skip must stop at the end of the line inside the definition's text. If it ran on, it would
// swallow "yes", or the typed line that follows the replay.
TEST_F(ControlOps, FalseConditionInADefinitionSkipsTheDefinitionsText) {
  std::string out = t.run("learn g\n&ifgt 1 2 &type no\n&type yes\n#\ng\n&type after\n");
  EXPECT_EQ(out.find("no "), std::string::npos);
  EXPECT_NE(out.find("\nyes "), std::string::npos);
  EXPECT_NE(out.find("\nafter "), std::string::npos);
}

// The inner pair closes itself, which leaves the outer brace open when the file ends.
TEST_F(ControlOps, UnmatchedBraceRunsToTheEndOfTheFile) {
  std::string out = run_script("&ifgt 1 2 {\n&type a\n{\n}\n");
  EXPECT_EQ(out, "\nError: (Token) { } not matched.");
}

// &ifgt and &ifdef without their operands skip silently and only a new prompt shows, while &if,
// &ifeq and &ifneq name the missing part. A bare > is not taken as a condition; it has to be
// quoted.
TEST_F(ControlOps, MissingOperandsAndTheirMessages) {
  std::string out = t.run(
      "&ifgt 1\n&type one\n&if\n&if 2 > 1 x\n&if 1 .gt.\n&ifeq\n&ifneq a\n&ifdef\n&type end\n");
  EXPECT_EQ(out,
            "\nDAQ> \none \nDAQ> "
            "\nERROR(Token): &if need first arguement.\n\nDAQ> "
            "\nERROR(Token): &if needs condition. (format: .gt. or \">\")\n\nDAQ> "
            "\nERROR(Token): &if needs second arguement.\n\nDAQ> "
            "\nERROR(Token): &ifeq need first arguement.\n\nDAQ> "
            "\nERROR(Token): &ifneq needs second arguement.\n\nDAQ> \nDAQ> \nend \nDAQ> ");
}

// A thousand conditions stay below the nesting limit of 2000 that the next test runs into.
TEST_F(ControlOps, ThousandConditionsOnOneLine) {
  std::string line;
  for (int i = 0; i < 1000; ++i) line += "&ifgt 2 1 ";
  std::string out = t.run(line + "&type deep\n" + line + "&iflt 2 1 &type never\n&type next\n");
  EXPECT_NE(out.find("\ndeep "), std::string::npos);
  EXPECT_EQ(out.find("never"), std::string::npos);
  EXPECT_NE(out.find("\nnext "), std::string::npos);
}

// The jump happens while &type is still reading its list, so each pass starts another &type inside
// the unfinished one until the limit ends the script. The keyboard line after it still runs.
TEST_F(ControlOps, AJumpBackIntoANestingLineEndsTheLevel) {
  std::string out = run_script(";again\n&type &goto again\n", "t", "&type caller\n");
  EXPECT_NE(out.find("\nERROR(Token): Operations nested too deeply (2000), script level ended.\n"),
            std::string::npos);
  EXPECT_NE(out.find("\ncaller "), std::string::npos);
}

// &4 reaches 3, 3 < 3 fails and the loop ends with "count 3". The computed form then picks the
// second of its two labels, passing over "first".
TEST_F(ControlOps, GotoLoopsAndComputedLabels) {
  std::string out = run_script(
      "&move 0 &4\n;loop\n&add 1 &4\n&iflt &4 3 &goto loop\n&type count &4\n"
      "&goto 2 first second\n&type never\n;first\n&type first\n\n;second\n&type second\n");
  EXPECT_EQ(out, "\ncount 3 \nsecond ");
}

TEST_F(ControlOps, ALongLoopScansItsScriptOnce) {
  std::string script;
  for (int i = 0; i < 500; ++i) script += "rem a line before the loop\n";
  script += "&move 0 &1\n;loop\n&add 1 &1\n&iflt &1 10000 &goto loop\n&type done &1\n";
  EXPECT_EQ(run_script(script), "\ndone 10000 ");
  // The loop jumps back 9999 times, yet the script at level 1 is searched for labels once.
  EXPECT_EQ(t.d.script.label_index[1].scans, 1);
  run_script(script);  // a new start of the script scans it afresh, once
  EXPECT_EQ(t.d.script.label_index[1].scans, 2);
}

TEST_F(ControlOps, GotoToAMissingLabelEndsOnlyTheScript) {
  std::string out = run_script("&type before\n&goto nowhere\n&type never\n", "t", "&type caller\n");
  EXPECT_NE(out.find("\nbefore \nERROR(Token): &goto nowhere not found \n"), std::string::npos) << out;
  EXPECT_EQ(out.find("never"), std::string::npos);
  EXPECT_NE(out.find("\ncaller "), std::string::npos);
}

// Unlike a missing label, a number past the list does not end the script: the next line runs.
TEST_F(ControlOps, ComputedLabelBeyondTheLine) {
  std::string out = run_script("&goto 3 a b\n&type next\n;a\n");
  EXPECT_EQ(out, "\nERROR(Token): &goto computed label < number of labels\n\nnext ");
}

TEST_F(ControlOps, GotoAtTheKeyboardDoesNotJump) {
  std::string out = t.run(";here\n&goto here\n&type next\n");
  EXPECT_NE(out.find("\nERROR(Token): &goto here: no jumps at the keyboard, only in a script.\n"),
            std::string::npos);
  EXPECT_NE(out.find("\nnext "), std::string::npos);
}

// The jump's bookkeeping, read token by token at a script level.
struct Level1 {
  TestDaq t;
  TextInput script;
  // Sets the level and input directly instead of starting a script. The interpreter is given the
  // address of this object's own member, so the object must stay in place while tokens are read.
  explicit Level1(std::string text) : script(std::move(text), "t.daq") {
    t.d.interp.level = 1;
    t.d.interp.current_input = &script;
  }
  // Gives the token's kind and text as one string, so a name reads as "0:next" and the end of a
  // line as "7:".
  std::string next() {
    char buf[kTokenChars + 1] = {};
    int kind = get_token(t.d, buf);
    return std::to_string(kind) + ":" + buf;
  }
};

TEST(ControlJump, LineNumberAndPositionAreThoseOfAScanFromTheStart) {
  // Lines: 1 jump, 2 empty, 3 label with a symbol candidate, 4 "; a" after a quoted text
  // spanning a line, 6 the label.
  Level1 l("&goto b\n\n; >\n\"x\ny\" q\n;b rest\nnext\n;b\nlast\n");
  // Two labels b exist; the first one wins, otherwise this would read "last".
  EXPECT_EQ(l.next(), "0:next");
  EXPECT_EQ(l.t.d.interp.goto_line, 7);
  EXPECT_EQ(l.next(), "7:");
  // A second jump is a lookup with the same outcome.
  TextInput again("&goto b\n\n; >\n\"x\ny\" q\n;b rest\nnext\n;b\nlast\n", "t.daq");
  l.t.d.interp.current_input = &again;
  // Cleared so that the 7 below can only come from the second jump.
  l.t.d.interp.goto_line = 0;
  EXPECT_EQ(l.next(), "0:next");
  EXPECT_EQ(l.t.d.interp.goto_line, 7);
}

// The label asked for is not written anywhere else in the script; the line with a symbol after its
// semicolon is what matches it.
TEST(ControlJump, SymbolCandidateKeepsTheReservedText) {
  Level1 l("&goto wipedout-by-J.Ostrow\n; |\nhere\n");
  EXPECT_EQ(l.next(), "0:here");
  EXPECT_EQ(l.t.d.interp.goto_line, 4);
}

// Both inputs carry the name t.daq, so the name alone cannot decide whether remembered labels
// still hold.
TEST(ControlJump, AnEditedScriptIsScannedAnew) {
  Level1 l("&goto a\n;a\none\n");
  EXPECT_EQ(l.next(), "0:one");
  TextInput edited("&goto a\n\n;a\ntwo\n", "t.daq");
  l.t.d.interp.current_input = &edited;
  EXPECT_EQ(l.next(), "0:two");
  EXPECT_EQ(l.t.d.interp.goto_line, 5);
}

// One key is waiting. &ifnkbd leaves it there, the first &ifkbd takes it, and the second finds
// none.
TEST_F(ControlOps, KeyboardTests) {
  // The keys come from the console, after the line that started the script.
  std::string out = run_script("&ifnkbd &type none\n&ifkbd &type key\n&ifkbd &type again\n", "t", "x");
  EXPECT_EQ(out.find("none"), std::string::npos);
  EXPECT_NE(out.find("\nkey "), std::string::npos);
  EXPECT_EQ(out.find("again"), std::string::npos);
}

// The second wait has no key left and must return at the end of the input instead of waiting
// forever.
TEST_F(ControlOps, WaitForAKeyTakesItAndEndsAtTheConsoleEnd) {
  std::string out = run_script("&wtkbd &type got\n&wtkbd &type ended\n", "t", "k");
  EXPECT_NE(out.find("\ngot \nended "), std::string::npos);
}

TEST_F(ControlOps, MaskAndUnmask) {
  t.run("&unmask rest\n");
  EXPECT_FALSE(t.d.interp.mask);
  t.run("&mask\n");
  EXPECT_TRUE(t.d.interp.mask);
}

}  // namespace
}  // namespace daq::test
