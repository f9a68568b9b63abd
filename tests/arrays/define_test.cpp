// The array definition commands: results, messages and what they leave in the table.
#include <gtest/gtest.h>

#include "support/test_daq.h"

namespace daq::test {
namespace {

// One command line and the state expected after it. Return codes are numbered per command: 3 is an
// existing name for define, but a bad new name for drename.
struct CommandCase {
  const char* input;
  int retcode;
  const char* message;  // expected in the output ("" = only the prompt echo)
  int arrays;           // array_count afterwards
};

// The case as the test's name shows it: its command line, the same from build to build.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.input)); }

class DefineFailures : public ::testing::TestWithParam<CommandCase> {};

// The array "old" is defined first, so the table holds one entry before the tested command runs. A
// refused command must leave the count at 1, while the rows with retcode 0 add an array and expect
// 2.
TEST_P(DefineFailures, ReportAndChangeNothing) {
  const CommandCase& c = GetParam();
  // The setup line gives the duplicate-name, drename and dcopy rows an array to work on; without
  // it they would fail for another reason.
  TestDaq t(std::string("define old 10\n") + c.input + "\n");
  std::string out = t.run();
  EXPECT_EQ(t.d.interp.retcode, c.retcode) << c.input;
  // An empty message is found at position 0 of whatever was printed, so for those rows only the
  // return code and the count decide.
  EXPECT_NE(out.find(c.message), std::string::npos) << c.input << "\n" << out;
  EXPECT_EQ(t.d.store.array_count, c.arrays) << c.input;
}

// Messages framed by newlines pin the whole line; the others are fragments. The length rows sit on
// both sides of the limit: 32767 is accepted and 32768 gives 9, as does 2147483648, one more than
// a 32-bit signed integer holds. Zero and negative lengths give 10 instead.
INSTANTIATE_TEST_SUITE_P(
    Define, DefineFailures,
    ::testing::Values(
        CommandCase{"define 5 10", 2, "\nERROR(define): Need name of array.\n", 1},
        CommandCase{"define old 10", 3, "\nERROR(define): Array old already defined.\n", 1},
        CommandCase{"define x ten", 4, "\nERROR(define): Array length not an integer.\n", 1},
        CommandCase{"define x 10 5", 5, "\nERROR(define): Bad option '5'\n", 1},
        CommandCase{"define x 10 type blue", 6, "\nERROR(define): Bad type 'blue'\n", 1},
        CommandCase{"define x 10 clear a", 7, "\nERROR(define): Bad clear value 'a'\n", 1},
        CommandCase{"define x 10 prescale a", 7, "\nERROR(define): Bad prescale value 'a'\n", 1},
        CommandCase{"define x 10 colour 3", 8, "\nERROR(define): Bad option 'colour'\n", 1},
        CommandCase{"define x 40000", 9, "\nERROR(define): Array exceeds maximum length of 32767 words.\n", 1},
        CommandCase{"define x 32768", 9, "maximum length", 1},
        CommandCase{"define x 32767", 0, "", 2},  // the longest array there is
        CommandCase{"define x 2147483648", 9, "maximum length", 1},
        CommandCase{"define x 0", 10, "\nERROR(define): Not enough memory.\n", 1},
        CommandCase{"define x -5", 10, "\nERROR(define): Not enough memory.\n", 1},
        CommandCase{"define abcdefghijklmnop 10", 2, "longer than 15 characters", 1},
        CommandCase{"define x 10", 0, "", 2},
        CommandCase{"drename old old", 4, "\nERROR(drename): Array old already defined.\n", 1},
        CommandCase{"drename nope x", 2, "\nERROR(drename): Array nope not defined.\n", 1},
        CommandCase{"drename 1 x", 1, "\nERROR(drename): Need name of array to rename.\n", 1},
        CommandCase{"drename old 7", 3, "\nERROR(drename): Need new name of array.\n", 1},
        CommandCase{"drename old abcdefghijklmnop", 3, "longer than 15 characters", 1},
        // Names name files too ("save *" writes data/evt0000/<name>.010): no path in a name.
        CommandCase{"define ../../esc 10 type 10", 2, "\nERROR(define): A name cannot hold '/'.\n", 1},
        CommandCase{"define a\\b 10", 2, "\nERROR(define): A name cannot hold '\\'.\n", 1},
        CommandCase{"define .. 10", 2, "\nERROR(define): A name cannot be '..'.\n", 1},
        CommandCase{"define . 10", 2, "\nERROR(define): A name cannot be '.'.\n", 1},
        CommandCase{"define \"a\tb\" 10", 2, "\nERROR(define): A name cannot hold the control character 0x09.\n", 1},
        CommandCase{"drename old sub/old", 3, "\nERROR(drename): A name cannot hold '/'.\n", 1},
        CommandCase{"dcopy old ..", 2, "\nERROR(dcopy): A name cannot be '..'.\n", 1},
        CommandCase{"get a/b tag 1", 1, "\nERROR(get): A name cannot hold '/'.\n", 1}));

TEST(Define, DefaultsOptionsAndKeyboardMessage) {
  TestDaq t("define spec 1024 clear 7 prescale 4\ndefine r 512 type RUMP\ndefine s 8 type 5\n");
  std::string out = t.run();
  EXPECT_NE(out.find("\nArray spec defined, length 1024"), std::string::npos);
  const ArrayDescriptor& a = t.d.store.array_table[0];
  // The upper limit defaults to the last channel, 1024 - 1.
  EXPECT_EQ(a.uld, 1023);
  EXPECT_EQ(a.lld, 0);
  EXPECT_EQ(a.cg, 4096);
  EXPECT_EQ(a.shift, 0);
  // The first and last channels together show that the clear value fills the array from end to
  // end.
  EXPECT_EQ(a.data[0], 7);
  EXPECT_EQ(a.data[1023], 7);
  EXPECT_EQ(a.prescale, 4);
  // The running count starts at the full prescale value, not at zero.
  EXPECT_EQ(a.prescale_count, 4);
  // Entries 1 and 2 were given their type by name (RUMP) and by number (5); both must end as the
  // same type with a header of their own.
  for (int i : {1, 2}) {
    const ArrayDescriptor& r = t.d.store.array_table[i];
    EXPECT_EQ(r.type, kRump);
    ASSERT_NE(r.rump_header, nullptr);
    EXPECT_FLOAT_EQ(r.rump_header->beam_mass, 4.002f);
    EXPECT_EQ(r.rump_header->geometry, 1);
  }
  EXPECT_EQ(a.rump_header, nullptr);
}

// A deleted array keeps its table slot. Each of the 150 arrays is gone before the next is defined,
// yet the 151st definition is refused.
TEST(Define, TableFullAfter150EvenWhenDeleted) {
  std::string input;
  for (int i = 0; i < 150; ++i) input += "define a" + std::to_string(i) + " 4\ndelete a" + std::to_string(i) + "\n";
  input += "define last 4\n";
  TestDaq t(input);
  std::string out = t.run();
  EXPECT_EQ(t.d.store.array_count, 150);
  EXPECT_NE(out.find("\nERROR(define): Too many arrays defined.\n"), std::string::npos);
  EXPECT_EQ(t.d.interp.retcode, 1);
}

// Slots are handed out in order: Spec gets 0, the first spec 1 and the second spec 2. Slot 1 stays
// dead, and a lookup must pass over it although it once had the same name.
TEST(Define, CaseMattersAndDeletedNamesAreFreeWithANewIndex) {
  TestDaq t("define Spec 4\ndefine spec 4\ndelete spec\ndefine spec 8\n");
  t.run();
  EXPECT_EQ(t.d.store.array_count, 3);
  EXPECT_FALSE(t.d.store.array_table[1].live());
  EXPECT_EQ(find_array(t.d.store, "spec"), 2);
  EXPECT_EQ(find_array(t.d.store, "Spec"), 0);
}

TEST(Delete, Messages) {
  TestDaq t("delete\ndelete none\n");
  std::string out = t.run();
  EXPECT_NE(out.find("\nERROR(delete): Need name of array to delete.\n"), std::string::npos);
  EXPECT_NE(out.find("\nERROR(delete): Array none not defined.\n"), std::string::npos);
}

// The stored text begins with the newline that ends the learn line and stops before the number
// sign: 1 + 9 + 1 = 11 characters, one per data word.
TEST(Learn, StoresTextUpToTheNumberSign) {
  TestDaq t("learn m\nplot spec\n#\nq\n");
  std::string out = t.run();
  const ArrayDescriptor& a = t.d.store.array_table[0];
  EXPECT_EQ(a.type, kDefinition);
  ASSERT_EQ(a.length, 11);
  std::string text;
  for (int i = 0; i < a.length; ++i) text.push_back(static_cast<char>(a.data[i]));
  EXPECT_EQ(text, "\nplot spec\n");
  // The row printed by q: length 11, type 8, prescale 0. The match ends at 0x because the address
  // differs from run to run.
  EXPECT_NE(out.find("     11     8     0  0x"), std::string::npos);
  // The listing shows the newlines of a stored text as semicolons.
  EXPECT_NE(out.find(" ;plot spec;"), std::string::npos) << out;
}

TEST(Learn, RefusesTextsWithoutAnEndOrTooLong) {
  {
    TestDaq t("learn x/y\n");
    std::string out = t.run();
    EXPECT_NE(out.find("\nERROR(learn): A name cannot hold '/'.\n"), std::string::npos) << out;
    EXPECT_EQ(t.d.store.array_count, 0);
  }
  {
    TestDaq t("learn m\nno end here\n");
    std::string out = t.run();
    EXPECT_NE(out.find("End of input before the closing #"), std::string::npos);
    EXPECT_EQ(t.d.store.array_count, 0);
  }
  {
    // None of a refused text runs as commands.
    TestDaq t("learn m\n" + std::string(1100, 'x') + "\ndefine inside 4\n#\ndefine after 4\n");
    std::string out = t.run();
    EXPECT_NE(out.find("longer than 1023"), std::string::npos);
    // Only the definition after the number sign may run; had "inside" run too, the count would be
    // 2.
    EXPECT_EQ(t.d.store.array_count, 1);
    EXPECT_STREQ(t.d.store.array_table[0].name, "after");
  }
  {
    // The longest text accepted: the blank after the name counts as well, so 1 + 1022 = 1023.
    TestDaq t("learn m " + std::string(1022, 'y') + "#\n");
    t.run();
    EXPECT_EQ(t.d.store.array_table[0].length, 1023);
  }
}

// With 21 arrays, a0 to a19 fill the first page and a20 alone is left for the second.
TEST(Listing, PausesAfterTwentyArrays) {
  std::string input;
  for (int i = 0; i < 21; ++i) input += "define a" + std::to_string(i) + " 4\n";
  input += "q\nx\n";  // the x answers "Press enter"
  TestDaq t(input);
  std::string out = t.run();
  size_t pause = out.find("\nPress enter to continue....");
  // The position is the dividing line for the checks below, so the test stops here if the prompt
  // is absent.
  ASSERT_NE(pause, std::string::npos);
  EXPECT_NE(out.find("a19", 0), std::string::npos);
  EXPECT_LT(out.find(" a19 "), pause);
  // The run of blanks picks out the padded listing row; the define command typed earlier has a
  // single blank before the name.
  EXPECT_GT(out.find("            a20"), pause);
  // The search starts at the prompt, so the first page's heading cannot satisfy it: the heading
  // must be printed again.
  EXPECT_NE(out.find("NAME    LENGTH  TYPE  PRES    ADDRESS", pause), std::string::npos);
}

}  // namespace
}  // namespace daq::test
