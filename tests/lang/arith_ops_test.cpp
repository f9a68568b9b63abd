/*
 * Feeds the script language's arithmetic, string and array-access operations through the command
 * loop as typed lines and checks the text and kind left in the variables, the stack and the
 * messages. The large table starts a new TestDaq for each row, so no row sees the variables or
 * precision of another, while the smaller tests use the fixture's t. Results are stored as text
 * with a kind beside it, which is why most checks compare strings.
 */
#include <string>

#include "lang/script_ops_fixture.h"

namespace daq::test {
namespace {

using ArithOps = ScriptTest;

// One row of the table. An empty message is a check as well: the word ERROR must then appear
// nowhere in the output.
struct ValueCase {
  const char* lines;     // keyboard lines that leave their result in &1
  const char* value;     // the text of &1 afterwards
  int kind;              // its kind
  const char* message;   // a message that must appear ("" for none)
};

// One floating operand makes the result floating, even when its text is a plain 5. Integers are 16
// bits wide and wrap, so 32767 + 1 gives -32768, and 7 / 2 drops the remainder to give 3.
// Precision counts significant digits: 10 / 3.0 shows as 3.333 by default, and 12345 at precision
// 2 as 1.2e+04. Texts are cut at 15 characters, as the joined alphabet row shows.
TEST_F(ArithOps, ResultsAndKinds) {
  // Rows with several operations work on &1 in place: 10 - 3 = 7, 7 * 4 = 28, 28 / 5 = 5; and 12
  // or 3 = 15, and 14 = 14, xor 1 = 15. A row whose lines never set &1 expects Undefined with kind
  // T_NAME, the state of an unset variable.
  const ValueCase cases[] = {
      {"&let &1 = 2 3 +", "5", T_INTEGER, ""},
      {"&let &1 = 2.0 3 +", "5", T_FLOATING, ""},
      {"&let &1 = 2 3.0 +", "5", T_FLOATING, ""},
      {"&let &1 = 10 3.0 /", "3.333", T_FLOATING, ""},
      {"&let &1 = 7 2 /", "3", T_INTEGER, ""},
      {"&let &1 = 32767 1 +", "-32768", T_INTEGER, ""},
      {"&let &1 = 2 sin", "0.9093", T_FLOATING, ""},
      {"&let &1 = 2.0 10 **", "1024", T_FLOATING, ""},
      {"&let &1 = 3.7 pow10", "1000", T_FLOATING, ""},
      {"&let &1 = 17 sqrt", "4", T_INTEGER, ""},
      {"&let &1 = 2.9 int", "2", T_INTEGER, ""},
      {"&let &1 = 2 float", "2.000000", T_FLOATING, ""},
      {"&precision 8\n&let &1 = 1 3.0 /", "0.33333334", T_FLOATING, ""},
      {"&precision 2\n&let &1 = 12345 1.0 *", "1.2e+04", T_FLOATING, ""},
      {"&precision 9", "Undefined", T_NAME, "\nERROR:(Token) &precision 9 out of range (1-8)."},
      {"&precision x", "Undefined", T_NAME, "\nERROR:(Token) &precision needs range (1-8)."},
      {"&move 10 &1\n&add 5 &1", "15", T_INTEGER, ""},
      {"&move 1.5 &1\n&add 5 &1", "6.5", T_FLOATING, ""},
      {"&move 10 &1\n&sub 3 &1\n&mul 4 &1\n&div 5 &1", "5", T_INTEGER, ""},
      {"&move abc &1\n&add$ xyz &1\n&addi$ 65 &1", "abcxyzA", T_NAME, ""},
      {"&move 1.25 &1\n&add$ xyz &1", "1.25", T_FLOATING, ""},
      {"&move 10 &1\n&mod 3 &1", "1", T_INTEGER, ""},
      {"&move -10 &1\n&mod 3 &1", "-1", T_INTEGER, ""},
      {"&move 12 &1\n&or 3 &1\n&and 14 &1\n&xor 1 &1", "15", T_INTEGER, ""},
      {"&move 1.5 &1\n&mod 3 &1", "1.5", T_FLOATING, "\nERROR(Token): &mod is integer only.\n"},
      {"&move 10 &1\n&mod 2.0 &1", "10", T_INTEGER, "\nERROR(Token): &mod 2.0 not integer.\n"},
      {"&move 0x1F &1\n&int &1", "31", T_INTEGER, ""},
      {"&move 017 &1\n&int &1", "15", T_INTEGER, ""},
      {"&move 2.5 &1\n&float &1", "2.500000", T_FLOATING, ""},
      {"&move 2.5 &1\n&string &1", "2.5", T_NAME, ""},
      {"&move 1e30 &1\n&float &1", "100000000000000", T_FLOATING, ""},
      {"&move abcdefghijkl &1\n&add$ mnopqrstu &1", "abcdefghijklmno", T_NAME, ""},
      // Failures: a message, and the variable and the stack as they were.
      {"&move 4 &1\n&let &1 = 2 foo", "4", T_INTEGER, "\nError &let function foo not known."},
      {"&move 4 &1\n&let &1 = 5 0 /", "4", T_INTEGER, "\nERROR(Token): &let division by zero.\n"},
      {"&move 4 &1\n&let &1 = 5 0.0 /", "4", T_INTEGER, "\nERROR(Token): &let division by zero.\n"},
      {"&move 4 &1\n&let &1 = -1.0 sqrt", "4", T_INTEGER, "\nERROR(Token): &let sqrt outside its domain.\n"},
      {"&move 4 &1\n&let &1 = 0 log", "4", T_INTEGER, "\nERROR(Token): &let log outside its domain.\n"},
      {"&move 4 &1\n&let &1 = + -", "4", T_INTEGER, "\nERROR(Token): &let + needs more values on the stack.\n"},
      {"&move 4 &1\n&let &1 =", "4", T_INTEGER, "\nERROR(Token): &let has no value to assign.\n"},
      {"&move 4 &1\n&let &1 = 1 2 3 4 5 6 7 8 9 10 11", "4", T_INTEGER, "\nERROR(Token): &let stack full (10 entries).\n"},
      {"&move 4 &1\n&div 0 &1", "4", T_INTEGER, "\nERROR(Token): &div division by zero.\n"},
      {"&move 4.0 &1\n&div 0 &1", "4.0", T_FLOATING, "\nERROR(Token): &div division by zero.\n"},
      {"&move 4 &1\n&mod 0 &1", "4", T_INTEGER, "\nERROR(Token): &mod division by zero.\n"},
      {"&move 4 &1\n&add x &1", "4", T_INTEGER, "\nERROR(Token): &add x not numeric.\n"},
      {"&move 4 &1\n&add 1 1", "4", T_INTEGER, "\nERROR(Token): &add needs &n for destination\n"},
      {"&move 4 &1\n&add 1 &nothere", "4", T_INTEGER, "\nERROR(Token): &add undefined variable nothere."},
      {"&move 4 &1\n&add 1 &25", "4", T_INTEGER, "\nERROR(Token): &add 1 &25 variable out of range.\n"},
      {"&move 4 &1\n&add 1 &1.5", "4", T_INTEGER, "\nERROR(Token): &add 1 destination variable error.\n"},
      {"&move 4 &1\n&move 5 1", "4", T_INTEGER, "\nERROR(Token): &move needs &n for destination\n"},
      {"&move 4 &1\n&move 5 &30", "4", T_INTEGER, "\nERROR(Token): &move 5 &30\n"},
      {"&int 1", "Undefined", T_NAME, "\nERROR(Token): &fix needs &n for destination\n"},
      {"&int &25", "Undefined", T_NAME, "\nERROR(Token): &fix &25 variable range error.\n"},
      {"&let &25 = 1", "Undefined", T_NAME, "\nERROR(Token): &let 25 &\n"},
  };
  for (const ValueCase& c : cases) {
    TestDaq fresh;
    // The rows leave out the final line feed, so it is added here to complete the last line.
    std::string out = fresh.run(std::string(c.lines) + "\n");
    EXPECT_STREQ(fresh.d.vars.var_value[0][1], c.value) << c.lines;
    EXPECT_EQ(fresh.d.vars.var_kind[0][1], c.kind) << c.lines;
    if (*c.message) EXPECT_NE(out.find(c.message), std::string::npos) << c.lines << "\n" << out;
    else EXPECT_EQ(out.find("ERROR"), std::string::npos) << c.lines << "\n" << out;
  }
}

// An in-place operation takes only its own operands; the &type after it on the same line still
// runs and already sees 15.
TEST_F(ArithOps, InPlaceArithmeticLeavesTheLineGoingOn) {
  std::string out = t.run("&move 10 &1\n&add 5 &1 &type now &1\n");
  EXPECT_NE(out.find("\nnow 15 "), std::string::npos);
}

// The script leaves 7 on the stack, and the expression starts from it: 3 is pushed, + gives 10,
// and the assignment takes that off again, so &nstack is 0.
TEST_F(ArithOps, LetUsesAndLeavesTheStack) {
  std::string out = run_script("&ret 7\n", "t", "&let &2 = 3 +\n&let &3 pop\n&type &2 &nstack\n");
  EXPECT_STREQ(t.d.vars.var_value[0][2], "10");
  EXPECT_EQ(t.d.vars.nstack, 0);
  // A failed expression leaves what was below it in place.
  TestDaq other;
  // The entry is placed by hand, so the count, the text and the kind all have to be set.
  other.d.vars.nstack = 1;
  set_result(other.d.vars.stack[0].text, 16, "9");
  other.d.vars.stack[0].kind = T_INTEGER;
  // The expression does use the entry, 9 + 1 = 10, before 10 / 0 fails. Both the count and the old
  // text must therefore be put back, not just the count.
  other.run("&let &1 = 1 + 0 /\n");
  EXPECT_EQ(other.d.vars.nstack, 1);
  EXPECT_STREQ(other.d.vars.stack[0].text, "9");
}

// Only the count is checked, so the two entries need no contents.
TEST_F(ArithOps, LetWithoutAnythingPopsOne) {
  t.d.vars.nstack = 2;
  t.run("&let\n");
  EXPECT_EQ(t.d.vars.nstack, 1);
}

// Channels count from 0, so an array of 4 accepts channel 3 and refuses 4. For a string the
// terminator can be read too: in abc element 1 is 98, element 3 is 0, and element 4 is refused.
TEST_F(ArithOps, PeekAndPoke) {
  std::string out = t.run(
      "define a 4\n&poke a 3 65535 &type poked\n&type &peek a 3\n&poke a 4 1\n&poke b 0 1\n"
      "&poke a 0 x\n&peek a -1\n&peek 5 1\n&peek a x\n&type &peek$ abc 1\n&type &peek$ abc 3\n"
      "&peek$ abc 4\n&type &peek$ \"\xe9\" 0\n");
  // Array data is unsigned 16-bit, so 65535 is kept as it is, although a script integer of that
  // size would wrap.
  EXPECT_EQ(t.d.store.array_table[0].data[3], 65535);
  EXPECT_NE(out.find("\npoked "), std::string::npos);
  EXPECT_NE(out.find("\n65535\n "), std::string::npos);
  EXPECT_NE(out.find("\nERROR(Token): &poke channel exceeds array length.\n"), std::string::npos);
  EXPECT_NE(out.find("\nERROR(Token): &poke Array b not defined\n"), std::string::npos);
  EXPECT_NE(out.find("\nERROR(Token): &poke needs integer value to poke x(0)\n"), std::string::npos);
  EXPECT_NE(out.find("\nERROR(Token): &peek channel out of range.\n"), std::string::npos);
  EXPECT_NE(out.find("\nERROR(Token): &peek needs array name.\n"), std::string::npos);
  EXPECT_NE(out.find("\nERROR(Token): &peek needs channel number.\n"), std::string::npos);
  EXPECT_NE(out.find("\nERROR(Token): &peek$ element > string length\n"), std::string::npos);
  EXPECT_NE(out.find("\n98\n "), std::string::npos);       // "b"
  EXPECT_NE(out.find("\n0\n "), std::string::npos);        // the terminator
  // The byte 0xe9 is 233, or -23 as a signed byte, and 65536 - 23 = 65513.
  EXPECT_NE(out.find("\n65513\n "), std::string::npos);    // a code above 127, as a signed byte
}

}  // namespace
}  // namespace daq::test
