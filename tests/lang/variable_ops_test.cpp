/*
 * Runs short scripts that use the script variables, the named slots, the system values, the &ret
 * stack and the listings, then checks both the console text and the tables left in t.d.vars. A
 * number below 100 means a slot of the running level, while a larger one is (level + 1) * 100 +
 * slot with slots 0 to 19: &119 is the last slot of level 0 and &300 is slot 0 of level 2. t.run
 * works at level 0 and run_script at level 1, whose values stay readable after the script has
 * ended.
 */
#include <cstring>

#include "lang/script_ops_fixture.h"

namespace daq::test {
namespace {

using VariableOps = ScriptTest;

TEST_F(VariableOps, ArgumentsAndNumberedReferencesAcrossLevels) {
  // inner runs at level 2, so &0 (its argument count) and &300 are the same slot and both print 1.
  // &600 would be level 5 and &20 slot 20, both outside the table; each leaves &UNDEF in the line
  // and reading goes on, as "after" shows.
  write_file("inner.daq", "&type &0 &1 &300 &100 &2\n&type &600\n&type &20 after\n");
  std::string out = run_script("inner 5\n", "t 7 abc");
  EXPECT_EQ(out,
            "\n1 5 1 Undefined Undefined "
            "\n\nERROR(Token): Variable &600 out of range (20 max.)\n"
            "\n ERROR(token): Undefined &command 600\n"
            "&UNDEF "
            "\n\nERROR(Token): Variable &20 out of range (20 max.)\n"
            "\n ERROR(token): Undefined &command 20\n"
            "&UNDEF after ");
  EXPECT_STREQ(t.d.vars.var_value[1][2], "abc");
  EXPECT_STREQ(t.d.vars.var_value[1][1], "7");
  EXPECT_EQ(t.d.vars.var_kind[1][1], T_INTEGER);
  EXPECT_EQ(t.d.vars.var_kind[1][2], T_NAME);
}

// Global names fill level 0 from slot 19 downwards, and &vars names fill the running level from
// slot 0 upwards unless a number gives the start. Hence &a is &119, &x is the argument count (0
// here), and "&vars 19 p q" has room for p only.
TEST_F(VariableOps, NamesOfSlotsAndGlobals) {
  std::string out = run_script(
      "&global a b\n&vars x y\n&move 3 &a\n&move 4 &y\n&type &119 &1 &x\n&vars 19 p q\n&type next\n");
  EXPECT_STREQ(t.d.vars.var_name[0][19], "a");
  EXPECT_STREQ(t.d.vars.var_name[0][18], "b");
  EXPECT_STREQ(t.d.vars.var_name[1][0], "x");
  EXPECT_STREQ(t.d.vars.var_name[1][19], "p");
  EXPECT_EQ(out, "\n3 4 0 \nERROR(Token): &vars variable q out of range 20\n\nnext ");
}

TEST_F(VariableOps, GlobalRunsOutBelowSlotZero) {
  t.run("&global 0 a b\n");
  EXPECT_STREQ(t.d.vars.var_name[0][0], "a");
  EXPECT_NE(t.output().find("\nERROR(Token): &vars variable b out of range -1\n"), std::string::npos);
}

// &nextlevel is (level + 2) * 100: 200 at the prompt, 300 inside a script. The retcode of 4 set
// beforehand is expected to read 0 by the time &type runs, and &_length of an unknown array gives
// 0 instead of an error.
TEST_F(VariableOps, SystemValues) {
  t.d.files.current_tag = 12;
  t.d.files.current_disk = 3;
  t.d.store.return1 = 720885;
  t.d.acq.t0 = -5;
  t.d.interp.retcode = 4;
  std::string out = t.run(
      "define spec 100\n&type &level &nextlevel &tag &disk &return1 &t0 &retcode &anal &nstack "
      "&sofint\n&type &_length spec &_uld spec &_cg spec &_length nothing\n");
  EXPECT_NE(out.find("\n0 200 12 3 720885 -5 0 0 0 0 "), std::string::npos) << out;
  EXPECT_NE(out.find("\n100 99 4096 0 "), std::string::npos) << out;
  EXPECT_EQ(run_script("&type &nextlevel &level\n"), "\n300 1 ");
}

TEST_F(VariableOps, DateIsTheCtimeText) {
  run_script("&move &date &1\n");
  const char* v = t.d.vars.var_value[1][1];
  // The clock differs on each run, so only the length and the blanks after weekday and month are
  // checked.
  EXPECT_EQ(std::strlen(v), 15u);  // "Tue Dec 22 10:2" cut to the field
  EXPECT_EQ(v[3], ' ');
  EXPECT_EQ(v[7], ' ');
}

TEST_F(VariableOps, RetFillsTheStackAndEndsTheLevel) {
  // The last argument runs at level 0 once the script is over. Pops come in reverse order, so &2
  // gets ok and &3 gets 7, and the integer kind survives the trip through the stack.
  std::string out = run_script("&type before\n&ret 7 ok\n&type never\n", "t",
                               "&type &nstack\n&let &2 pop\n&let &3 pop\n&type &2 &3 &nstack\n");
  EXPECT_EQ(out.find("never"), std::string::npos);
  EXPECT_NE(out.find("\n2 "), std::string::npos) << out;
  EXPECT_NE(out.find("\nok 7 0 "), std::string::npos) << out;
  EXPECT_EQ(t.d.vars.var_kind[0][3], T_INTEGER);
}

TEST_F(VariableOps, RetInTheMiddleOfALineStillEndsTheLevel) {
  // &ret is met while define is still reading its words; its value must be pushed and the
  // following line must not run.
  std::string out = run_script("define x &ret 5\n&type never\n");
  EXPECT_EQ(out.find("never"), std::string::npos);
  EXPECT_EQ(t.d.vars.nstack, 1);
}

TEST_F(VariableOps, ElevenEntriesAreRefused) {
  std::string out = run_script("&ret 1 2 3 4 5 6 7 8 9 10 11 12\n");
  EXPECT_EQ(t.d.vars.nstack, 10);
  EXPECT_NE(out.find("\nERROR(Token): &ret stack full (10 entries), 11 not kept.\n"), std::string::npos);
  // Entries past the tenth are dropped, not written over the top one.
  EXPECT_STREQ(t.d.vars.stack[9].text, "10");
}

TEST_F(VariableOps, Listings) {
  // &clrstack comes before &stack so that the pointer is known to be 0. Listing columns are 15
  // characters wide, one for each of the five levels.
  std::string out = t.run("&move abc &3\n&?\n&$\n&clrstack\n&stack\n");
  EXPECT_NE(out.find("\nVar (level 0)      (level 1)      (level 2)      (level 3)      (level 4)"
                     "\n    &100-&119      &200-&219      &300-&319      &400-&419      &500-&519\n"
                     "\n&0  Undefined      Undefined      Undefined      Undefined      Undefined      "),
            std::string::npos);
  EXPECT_NE(out.find("\n&3  abc            Undefined      "), std::string::npos);
  EXPECT_NE(out.find("\nStr (Global )      (level 1)"), std::string::npos);
  EXPECT_NE(out.find("\nStack pointer = 0.\nStack 0 value  type 0"), std::string::npos);
}

// Numbers far beyond the table name no slot: each one is refused with the range message,
// whatever operation reads it, and nothing in front of or behind the table is touched.
TEST_F(VariableOps, HugeVariableNumbersAreOutOfRange) {
  const ScriptVars before = t.d.vars;
  // Cut to 32 bits, the first three become 100, 5 and 0, and the fourth is 2^64 + 100, which 64
  // bits cut to 100. All of those are valid slots, so a wrapped number would hit a real variable
  // without any message.
  for (const char* n : {"214748364900", "429496729605", "4294967296", "18446744073709551716",
                        "99999999999999999999999999"}) {
    std::string number = n;
    std::string out = t.run("&type &" + number + " x\n&let &" + number + " = 12345\n&move 1 &" + number +
                            "\n&add 1 &" + number + "\n&getcomstring 0 &" + number + "\n&vars " + number + " v\n");
    EXPECT_NE(out.find("\n\nERROR(Token): Variable &" + number + " out of range (20 max.)\n"
                       "\n ERROR(token): Undefined &command " + number + "\n&UNDEF x "),
              std::string::npos) << out;
    EXPECT_NE(out.find("\nERROR(Token): &let " + number + " &\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nERROR(Token): &move 1 &" + number + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nERROR(Token): &add 1 &" + number + " variable out of range.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nERROR(Token): &getcomstring 0 &" + number + " variable out of range.\n"),
              std::string::npos) << out;
    EXPECT_NE(out.find("\nERROR(Token): &vars variable v out of range "), std::string::npos) << out;
  }
  // The whole tables are compared byte by byte after all the numbers have run, so a stray write to
  // any level shows up, though not which number caused it.
  EXPECT_EQ(std::memcmp(&before.var_value, &t.d.vars.var_value, sizeof before.var_value), 0);
  EXPECT_EQ(std::memcmp(&before.var_name, &t.d.vars.var_name, sizeof before.var_name), 0);
}

}  // namespace
}  // namespace daq::test
