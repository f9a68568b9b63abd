/*
 * Drives the array arithmetic commands as script text through the interpreter, then checks the
 * resulting channels and descriptor settings, the interpreter's return code and the exact console
 * text. State in a TestDaq carries over from one run call to the next, so later steps in a test
 * build on the arrays left by earlier ones. The failure tables instead start from a new TestDaq
 * for each line, which keeps one refused command from affecting the next.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/test_daq.h"

namespace daq::test {
namespace {

// Gives null for an undefined name. Tests that read fields straight from the result rely on the
// array existing; those where a command must have created it assert non-null first.
const ArrayDescriptor* array(TestDaq& t, const char* name) {
  int i = find_array(t.d.store, name);
  return i < 0 ? nullptr : &t.d.store.array_table[i];
}

TEST(ArithCommands, AddAndSubWrapModulo65536) {
  TestDaq t("define a 4 clear 5\ndefine b 4 clear 3\nsub a b\n");
  t.run();
  // sub takes the source from the destination: 3 - 5 = -2, which is 65534 in 16 bits.
  EXPECT_EQ(array(t, "b")->data[3], 65534);
  EXPECT_EQ(array(t, "a")->data[3], 5);  // the source is unchanged
  t.run("add a a\nadd b a\n");
  // add a a doubles 5 to 10 with source and destination the same array; adding b then gives 65544
  // - 65536 = 8.
  EXPECT_EQ(array(t, "a")->data[0], 8);  // 10 + 65534, modulo 65536
  EXPECT_EQ(t.d.interp.retcode, 0);
}

// Runs setup, then line; returns the output of line alone.
std::string run_line(TestDaq& t, const std::string& setup, const std::string& line) {
  t.run(setup);
  // Output accumulates over runs, so its length after the setup marks where the text of the tested
  // line begins.
  size_t before = t.output().size();
  t.run(line + "\n");
  return t.output().substr(before);
}

struct Failure {
  const char* line;
  const char* output;  // exactly what the line writes, its prompt included
  int number;
};

void expect_failures(const char* setup, std::initializer_list<Failure> cases) {
  for (const Failure& c : cases) {
    TestDaq t;
    EXPECT_EQ(run_line(t, setup, c.line), c.output) << c.line;
    EXPECT_EQ(t.d.interp.retcode, c.number) << c.line;
  }
}

TEST(ArithCommands, AddSubFailures) {
  expect_failures("define a 1024\ndefine b 2048\n",
                  {
                      {"add a b", "\nERROR(add/sub): Source length must be same as destination length.\n\nDAQ> ", 5},
                      {"add 5", "\nERROR(add/sub): Need source name.\nDAQ> ", 1},
                      {"sub a", "\nERROR(add/sub): Need destination name.\nDAQ> ", 2},
                      {"sub x a", "\nERROR(add/sub): Source file x not defined.\nDAQ> ", 3},
                      {"sub a y", "\nERROR(add/sub): Destination file y not defined.\nDAQ> ", 4},
                      {"add \"\" a", "\nERROR(add/sub): Source file  not defined.\nDAQ> ", 3},
                  });
}

// Both ends of the window are copied: 199 - 100 + 1 = 100 channels, with source channel 100
// landing in channel 0 and 199 in channel 99. The offset records the start.
TEST(ArithCommands, DcopyWindow) {
  TestDaq t("define a 4096\n&poke a 100 7\n&poke a 199 9\ndcopy a b start 100 stop 199\n");
  t.run();
  const ArrayDescriptor* b = array(t, "b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->length, 100);
  EXPECT_EQ(b->data[0], 7);
  EXPECT_EQ(b->data[99], 9);
  EXPECT_EQ(b->lld, 100);
  EXPECT_EQ(b->offset, 100);
  EXPECT_EQ(b->uld, 99);
  EXPECT_EQ(b->cg, 4096);
  EXPECT_EQ(t.d.interp.retcode, 0);
}

TEST(ArithCommands, DcopyOfARumpArrayCopiesItsHeader) {
  TestDaq t("define r 64 type rump\n");
  t.run();
  std::snprintf(t.d.store.array_table[0].rump_header->identifier, 80, "%s", "sample 7");
  t.d.store.array_table[0].rump_header->e0 = 2.5f;
  t.run("dcopy r c\n");
  const ArrayDescriptor* c = array(t, "c");
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->rump_header, nullptr);
  // The copy must have a header of its own; with a shared pointer, a later change to one array's
  // header would show in the other.
  EXPECT_NE(c->rump_header, t.d.store.array_table[0].rump_header);
  EXPECT_STREQ(c->rump_header->identifier, "sample 7");
  EXPECT_EQ(c->rump_header->e0, 2.5f);
  EXPECT_EQ(c->type, kRump);
}

// Return codes are not unique here: 5 covers a bad start and the stray option '7', 6 a bad stop
// and the option 'size', so the text has to be compared too. Stop 4096 is one past the last
// channel, 4095, and a window of one channel (5 to 5) is refused. The 17-character name is cut to
// its first 15 in the message.
TEST(ArithCommands, DcopyFailures) {
  expect_failures("define a 4096\n",
                  {
                      {"dcopy a b start 5 stop 5", "\nERROR(dcopy): Stop <= start.\n\nDAQ> ", 9},
                      {"dcopy a b stop 4096", "\nERROR(dcopy): Source not that long.\n\nDAQ> ", 8},
                      {"dcopy a b start -1", "\nERROR(dcopy): Bad start channel '-1'.\n\nDAQ> ", 5},
                      {"dcopy a b start x", "\nERROR(dcopy): Bad start channel 'x'.\n\nDAQ> ", 5},
                      {"dcopy a b stop 1.5", "\nERROR(dcopy): Bad stop channel '1.5'.\n\nDAQ> ", 6},
                      {"dcopy a b 7", "\nERROR(dcopy): Bad option '7'.\n\nDAQ> ", 5},
                      {"dcopy a b size 7", "\nERROR(dcopy): Bad option 'size'.\n\nDAQ> ", 6},
                      {"dcopy a a", "\nERROR(dcopy): Destination file a already defined.\nDAQ> ", 4},
                      {"dcopy z b", "\nERROR(dcopy): Source file z not defined.\nDAQ> ", 3},
                      {"dcopy a", "\nERROR(dcopy): Need destination name.\nDAQ> ", 2},
                      {"dcopy a abcdefghijklmnopq", "\nERROR(dcopy): Name abcdefghijklmno... longer than 15 characters.\n\nDAQ> ", 2},
                  });
}

TEST(ArithCommands, DcopyWhenTheTableIsFull) {
  TestDaq t;
  std::string lines;
  for (int i = 0; i < kMaxArrays; ++i) lines += "define a" + std::to_string(i) + " 2\n";
  EXPECT_EQ(run_line(t, lines, "dcopy a0 copy"), "\nERROR(dcopy): Too many arrays defined.\n\nDAQ> ");
  EXPECT_EQ(t.d.interp.retcode, 7);
  // The refused copy must not take a table slot.
  EXPECT_EQ(t.d.store.array_count, kMaxArrays);
}

TEST(ArithCommands, ClearOneOrAll) {
  TestDaq t("define a 8\ndefine b 8 clear 3\nlearn go\nq\n#\nclear a 7\n");
  t.run();
  EXPECT_EQ(array(t, "a")->data[7], 7);
  t.run("clear *\n");
  EXPECT_EQ(array(t, "a")->data[7], 0);
  EXPECT_EQ(array(t, "b")->data[0], 0);
  EXPECT_EQ(array(t, "go")->data[1], 'q');  // definitions keep their text
  EXPECT_EQ(run_line(t, "", "clear 5"), "ERROR(clear): Need array name to clear.\n\nDAQ> ");
  EXPECT_EQ(t.d.interp.retcode, 2);
  EXPECT_EQ(run_line(t, "", "clear nothing 4"), "\nDAQ> ");  // its message goes to standard error
  EXPECT_EQ(t.d.interp.retcode, 1);
}

TEST(ArithCommands, IntegrateIntoReturn1) {
  TestDaq t("define a 32 clear 65535\nintegrate a 10 20\n&type &return1\n");
  std::string out = t.run();
  // Channels 10 to 20 inclusive are 11 channels, and 11 x 65535 = 720885, so the sum must not wrap
  // at 16 bits as the channels do.
  EXPECT_EQ(t.d.store.return1, 720885);
  EXPECT_NE(out.find("\n720885 "), std::string::npos);
}

// Stop must be greater than start and below the length: for 32 channels, 31 is the last accepted
// stop.
TEST(ArithCommands, IntegrateFailures) {
  const std::pair<const char*, const char*> cases[] = {
      {"integrate a 20 20", "ERROR(integrat): bad region\n"},
      {"integrate a 10 32", "ERROR(integrat): bad region\n"},
      {"integrate a -1 5", "ERROR(integrat): bad start\n"},
      {"integrate a x 5", "ERROR(integrat): bad start\n"},
      {"integrate a 1 x", "ERROR(integrat): bad stop\n"},
      {"integrate b 1 2", "ERROR(integrat): array b not found\n"},
      {"integrate 7 1 2", "ERROR(integrat): Need array name to integrate.\n"},
  };
  for (const auto& [line, message] : cases) {
    TestDaq t;
    // A preset value shows that a failed integrate leaves the previous result in place.
    t.d.store.return1 = 99;
    EXPECT_EQ(run_line(t, "define a 32\n", line), std::string(message) + "\nDAQ> ") << line;
    EXPECT_EQ(t.d.store.return1, 99) << line;
  }
}

TEST(ArithCommands, Prescale) {
  TestDaq t("define a 8\ndefine e 8 type 10\nprescale * 3\n");
  t.run();
  EXPECT_EQ(array(t, "a")->prescale, 3);
  EXPECT_EQ(array(t, "a")->prescale_count, 3);
  // The wildcard passes over the type 10 array, while naming that array directly, as below, does
  // set its prescale.
  EXPECT_EQ(array(t, "e")->prescale, 0);
  t.run("prescale a\nprescale e 5\n");
  // Leaving out the number sets the prescale to 0.
  EXPECT_EQ(array(t, "a")->prescale, 0);
  EXPECT_EQ(array(t, "e")->prescale, 5);
  EXPECT_EQ(run_line(t, "", "prescale nothing 4"), "\nDAQ> ");
  EXPECT_EQ(t.d.interp.retcode, 1);
  EXPECT_EQ(run_line(t, "", "prescale 4"), "\nDAQ> ");
  EXPECT_EQ(t.d.interp.retcode, 2);
}

}  // namespace
}  // namespace daq::test
