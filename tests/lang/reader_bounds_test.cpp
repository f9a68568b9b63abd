// The reader never stops the program: unbounded nesting, definitions that replay each
// other, refused definitions and raw reads inside a replay all end in a message or in the
// definition's own text, and the session goes on.
#include <string>

#include "lang/script_ops_fixture.h"

namespace daq::test {
namespace {

using ReaderBounds = ScriptTest;

// What a run of input writes, without what earlier runs wrote.
std::string run_more(TestDaq& t, const std::string& input) {
  t.d.platform.console.clear_captured();
  return t.run(input);
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(ReaderBounds, DeepNestingEndsTheLineOrTheLevel) {
  const std::string ampersands(30000, '&');
  std::string out = t.run(ampersands + "\n&type next\n");
  EXPECT_EQ(count(out, "\nERROR(Token): Operations nested too deeply (2000), line dropped.\n"), 1u) << out.substr(0, 400);
  EXPECT_NE(out.find("\nnext "), std::string::npos);

  out = run_script("&type before\n" + ampersands + "\n&type never\n", "t", "&type caller\n");
  EXPECT_EQ(count(out, "\nERROR(Token): Operations nested too deeply (2000), script level ended.\n"), 1u);
  EXPECT_EQ(out.find("never"), std::string::npos);
  EXPECT_NE(out.find("\ncaller "), std::string::npos);
}

TEST_F(ReaderBounds, AChainOfRcmdIsFollowedWithoutEnd) {
  std::string chain;
  for (int i = 0; i < 1000000; ++i) chain += "rcmd ";
  EXPECT_EQ(t.run(chain + "&type reached\n"), "\nreached \nDAQ> ");
}

TEST_F(ReaderBounds, DefinitionsThatReplayEachOtherStop) {
  std::string out = t.run("learn a a#\na\n&type next\n");
  EXPECT_NE(out.find("\nERROR(Token): Definition a replays itself (100 replays in a row), replay ended.\n"),
            std::string::npos) << out;
  EXPECT_NE(out.find("\nnext "), std::string::npos);

  out = run_more(t, "learn x\n&type in-x\ny\n#\nlearn y\n&type in-y\nx\n#\nx\n&type after\n");
  EXPECT_EQ(count(out, "\nin-x "), 50u);
  EXPECT_EQ(count(out, "\nin-y "), 50u);
  EXPECT_NE(out.find("\nERROR(Token): Definition x replays itself (100 replays in a row), replay ended.\n"
                     "\nDAQ> \nafter "),
            std::string::npos);
  // A chain started afresh from typed input may be as long again.
  out = run_more(t, "a\n");
  EXPECT_EQ(count(out, "replays itself"), 1u);
}

// Whatever refuses a "learn", its text up to the "#" is dropped: none of it runs.
TEST_F(ReaderBounds, ARefusedLearnDropsItsText) {
  t.run("define taken 10\n");
  t.d.platform.console.clear_captured();
  const char* refusals[][2] = {
      {"learn muchtoolongname16", "\nERROR(learn): Name muchtoolongname... longer than 15 characters.\n"},
      {"learn taken", "\nERROR(learn): taken already defined.\n"},
      {"learn \"\"", "\nERROR(learn): Need name of definition.\n"},
      {"learn 12", "\nERROR(learn): Need name of definition.\n"},
      {"learn", "\nERROR(learn): Need name of definition.\n"},
      {"learn a/b", "\nERROR(learn): A name cannot hold '/'.\n"},
  };
  for (const auto& [line, message] : refusals) {
    std::string out = run_more(t, std::string(line) + "\n&type leaked\nrem &type leaked too\necho shell #\n&type next\n");
    EXPECT_EQ(out, std::string(message) + "\nDAQ> \nnext \nDAQ> ") << line;
  }
  EXPECT_EQ(t.d.store.array_count, 1);

  TestDaq full;
  full.d.store.array_count = kMaxArrays;
  EXPECT_EQ(full.run("learn more &type leaked\n#\n&type next\n"),
            "\nERROR(learn): Too many defitions.\n\nDAQ> \nnext \nDAQ> ");
}

TEST_F(ReaderBounds, EmptyNamesAreRefused) {
  std::string out = t.run("define a 10\ndefine \"\" 10\n&type &retcode\ndrename a \"\"\n&type &retcode\n"
                          "dcopy a \"\"\n&type &retcode\ndrename \"\" b\ndelete \"\"\n");
  EXPECT_NE(out.find("\nERROR(define): Need name of array.\n\nDAQ> \n2 "), std::string::npos) << out;
  EXPECT_NE(out.find("\nERROR(drename): Need new name of array.\n\nDAQ> \n3 "), std::string::npos) << out;
  EXPECT_NE(out.find("\nERROR(dcopy): Need destination name.\nDAQ> \n2 "), std::string::npos) << out;
  EXPECT_NE(out.find("\nERROR(drename): Array  not defined.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nERROR(delete): Array  not defined.\n"), std::string::npos) << out;
  EXPECT_EQ(t.d.store.array_count, 1);
  EXPECT_STREQ(t.d.store.array_table[0].name, "a");
}

// While a definition replays, the readers of raw characters read the definition's text.
TEST_F(ReaderBounds, RawReadersReadTheDefinition) {
  std::string out = t.run("learn greet\necho hello there\n#\ngreet\n&type typed\n");
  EXPECT_NE(out.find("\nDOS> echo hello there\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\ntyped "), std::string::npos) << out;

  out = run_more(t, "learn c\n&iflt 2 1 &type no {\n&type skipped\n}\n&type yes ; a comment\n&type last\n#\n"
              "c\n&type typed\n");
  EXPECT_EQ(out, "\nDAQ> \nDAQ> \nyes \nDAQ> \nlast \nDAQ> \nDAQ> \ntyped \nDAQ> ");
}

// With verbose set every script character is echoed once as it is read, also the first of a
// line reached by a skipped condition, a jump or the end of a replay.
TEST_F(ReaderBounds, VerboseEchoKeepsTheFirstCharacterOfALine) {
  std::string out = run_script("verbose 1\n&iflt 1 0 x\n&type x\n&move 0 &1\n;l\n&add 1 &1\n"
                               "&iflt &1 2 &goto l\nverbose 0\n");
  EXPECT_NE(out.find("[1;t(3)]: &type "), std::string::npos) << out;
  EXPECT_NE(out.find("&goto l&add 1 &1"), std::string::npos) << out;
}

}  // namespace
}  // namespace daq::test
