// Script lines run from their decoded form against the token reader: every script here is
// run both ways, and what it writes and leaves behind must be the same, byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "support/test_daq.h"

namespace daq::test {
namespace {

// What one run leaves for comparison. output and state must agree between the two ways of running;
// decoded_lines is expected to differ and only proves which way was taken.
struct Outcome {
  std::string output;
  std::string state;  // the variables, the stack, the arrays and the reader's marks
  uint64_t decoded_lines = 0;
};

// Puts everything a script can leave behind into one string, so that a single comparison covers
// it. A new piece of interpreter state that decoded lines may change has to be added here, or a
// difference in it goes unnoticed.
std::string state_of(Daq& d) {
  std::string s;
  const ScriptVars& v = d.vars;
  // The tables are copied whole as raw bytes, so even characters left behind a text's terminator
  // must agree.
  s.append(reinterpret_cast<const char*>(v.var_value), sizeof v.var_value);
  s.append(reinterpret_cast<const char*>(v.var_kind), sizeof v.var_kind);
  s.append(reinterpret_cast<const char*>(v.var_name), sizeof v.var_name);
  s += "|stack " + std::to_string(v.nstack);
  // Goes through all stack slots and not just the first nstack, so leftovers above the top of the
  // stack are compared as well.
  for (const StackEntry& e : v.stack) s += std::string(" ") + e.text + ":" + std::to_string(e.kind);
  s += "|arrays " + std::to_string(d.store.array_count);
  for (int i = 0; i < d.store.array_count; ++i) {
    const ArrayDescriptor& a = d.store.array_table[i];
    s += std::string(" ") + a.name + ":" + std::to_string(a.type) + ":" + std::to_string(a.length);
    // The length counts 16-bit channels, hence two bytes for each.
    if (a.data) s.append(reinterpret_cast<const char*>(a.data), static_cast<size_t>(a.length) * 2);
  }
  s += "|marks " + std::to_string(d.interp.last_word_array) + " " + std::to_string(d.interp.current_rump_array) +
       " " + std::to_string(d.interp.retcode) + " " + std::to_string(d.interp.mask) + " " +
       std::to_string(d.interp.goto_line) + " " + std::to_string(d.script.precision);
  // The number of label scans has to agree too: a decoded jump may not search for a label more or
  // less often than the reader does.
  for (const LabelIndex& l : d.script.label_index) s += " " + std::to_string(l.scans);
  return s;
}

// Runs the keyboard input in a fresh folder holding the files, the decoded lines on or off.
Outcome run_once(const std::map<std::string, std::string>& files, const std::string& keyboard, bool decoded) {
  // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
  char name[] = "/tmp/daq_decoded_XXXXXX";
  EXPECT_NE(mkdtemp(name), nullptr);
  const auto old_dir = std::filesystem::current_path();
  // The script is called by its bare name, so it has to be in the current folder. This setting
  // belongs to the whole process, which rules out running two of these at once in threads.
  std::filesystem::current_path(name);
  for (const auto& [file, text] : files) std::ofstream(file, std::ios::binary) << text;
  Outcome r;
  {
    // Lives in an inner block, so it is destroyed before the folder is left and deleted.
    TestDaq t;
    // Has to be set before run(), which reads and executes the whole input.
    t.d.script.compile_lines = decoded;
    r.output = t.run(keyboard);
    r.state = state_of(t.d);
    r.decoded_lines = t.d.script.decoded_lines_run;
  }
  // Restores the old folder first, so the process does not stand in a folder that is being
  // removed.
  std::filesystem::current_path(old_dir);
  std::filesystem::remove_all(name);
  return r;
}

// One parameter of the suite: the files to create, the lines to type, and a label that names the
// case when it fails. By default a case has to run more than ten decoded lines, so a short script
// needs a loop or decodes set to false.
struct Case {
  const char* what;
  std::map<std::string, std::string> files;
  const char* keyboard;
  bool decodes = true;  // some of its lines run decoded
};

// GoogleTest finds this by its name and argument type and prints the label in place of the raw
// bytes of the structure.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class DecodedLines : public ::testing::TestWithParam<Case> {};

// The token reader's run is the reference; no expected text is written down, so a change to the
// language itself needs no change here as long as both ways follow it.
TEST_P(DecodedLines, RunAsTheTokenReaderReadsThem) {
  const Case& c = GetParam();
  const Outcome reader = run_once(c.files, c.keyboard, false);
  const Outcome decoded = run_once(c.files, c.keyboard, true);
  EXPECT_EQ(decoded.output, reader.output) << c.what;
  // Compared inside EXPECT_TRUE because the state holds raw bytes, which EXPECT_EQ would print on
  // a failure.
  EXPECT_TRUE(decoded.state == reader.state) << c.what;
  // If the reference run used decoded lines too, the comparison would prove nothing.
  EXPECT_EQ(reader.decoded_lines, 0u);
  if (c.decodes) {
    // The opposite guard: if decoding quietly stopped, both runs would agree and the test would
    // pass without testing it.
    EXPECT_GT(decoded.decoded_lines, 10u) << c.what;
  }
}

// A loop around body, n turns counted in &19 (the body may use &1 to &18).
std::string loop(const std::string& body, int n = 40) {
  // The counter goes up after the body, so the body sees 0 to n - 1: with n = 40 a condition on
  // &19 equal to 39 holds in the last turn and one on 40 never does. The test stands at the end,
  // so the body runs at least once.
  return "&move 0 &19\n;top\n" + body + "&add 1 &19\n&iflt &19 " + std::to_string(n) + " &goto top\n";
}

// Several cases change the meaning of a line between two turns: arrays named like an operation
// (add, ifeq) or a label (top) are defined, renamed and deleted while the loop runs. A line
// decoded in an early turn must still act as the reader would in a later one. The keyboard case
// has no files and expects no decoded lines.
INSTANTIATE_TEST_SUITE_P(
    Scripts, DecodedLines,
    ::testing::Values(
        Case{"counting with every in-place operation and 16-bit wrap",
             {{"t.daq", "&move 32760 &1\n&move 7 &2\n&move 1 &3\n&move -5 &4\n" +
                            loop("&add 1 &1\n&sub 3 &2\n&mul 3 &3\n&div 2 &4\n&mod 7 &3\n&or 12 &2\n"
                                 "&and 255 &1\n&xor 5 &4\n&add &19 &2\n&type &1 &2 &3 &4\n") +
                            "&type end &1 &2 &3 &4 &19\n"}},
             "t\n&type &1 &2\n"},
        Case{"floating variables and the precision",
             {{"t.daq", "&move 0.5 &1\n&move 1.0 &2\n&precision 6\n" +
                            loop("&add 0.25 &1\n&mul 1.5 &2\n&div 3 &2\n&sub &1 &2\n&iflt &2 0 &type neg\n"
                                 "&cat &1 \" \" &2 \"\\n\"\n", 30)}},
             "t\n"},
        Case{"every condition, true and false, with literals and variables",
             {{"t.daq", loop("&iflt &19 20 &type lt\n&iflteq &19 20 &type le\n&ifgt &19 30.5 &type gt\n"
                             "&ifgteq 10 &19 &type ge\n&ifeq &19 7 &type eq\n&ifneq &19 7 &cat ne\n"
                             "&ifgtzero &19 &cat pos\n&if &19 .lt. 5 &type if-lt\n&if &19 \">=\" 38 &type if-ge\n"
                             "&if &19 == 12 &type if-text\n&if abc .eq. 0 &cat zero\n&if &19 .foo. 1 &type never\n"
                             "&if 1 !== 2 &cat differ\n&ifeq x x &iflt &19 3 &type both\n")}},
             "t\n"},
        Case{"false conditions skipping blocks, nested, with comments and blank lines",
             {{"t.daq", loop("&ifgt &19 35 {\n&type in-block &19\n{\n&type nested ; a comment\n}\n}\n\n"
                             "&iflt &19 2 { ; block on one line }\n&type after\t&19   ; tab and comment\n"
                             "   \n;not a label we jump to\n")}},
             "t\n"},
        Case{"jumps forward, computed labels and labels found twice",
             {{"t.daq", "&move 0 &1\n;back\n&add 1 &1\n&goto fwd\n&type never\n;fwd\n&goto 2 a b\n;a\n&type a\n;b\n"
                        "&iflt &1 30 &goto back\n;back\n&type second-back\n&goto \"quoted\"\n;quoted\n&type q &1\n"}},
             "t\n"},
        Case{"string operations in a loop",
             {{"t.daq", "&move a &1\n&move 64 &2\n" +
                            loop("&add$ b &1\n&addi$ &2 &1\n&add 1 &2\n&move &1 &3\n&type &1 &3 &2\n"
                                 "&ifeq &1 abAbBbC &type found\n&move &3 &3\n&cat | > \"<\" &19\n", 12)}},
             "t\n"},
        Case{"errors inside loops",
             {{"t.daq", "&move 0 &5\n&move abc &6\n&move 1.5 &7\n" +
                            loop("&div &5 &1\n&add &6 &1\n&mod 2 &7\n&add 1 &25\n&add 1 &nosuch\n&type &20\n"
                                 "&if &19 > 3 &type x\n&ifeq &19\n&add\n&mod 1.5 &1\n", 8)}},
             "t\n"},
        Case{"a missing label ends the level inside a loop",
             {{"t.daq", loop("&iflt &19 20 &goto top2\n&goto nowhere\n;top2\n") + "&type never\n"}},
             "t\n&type caller\n"},
        Case{"arrays defined, renamed and deleted while the script loops",
             {{"t.daq", loop("&ifeq &19 5 define top 10\n&ifeq &19 9 delete top\n&ifeq &19 12 learn x &type replayed#\n"
                             "&ifeq &19 15 define add 4 type rump\n&ifeq &19 20 drename add notadd\n"
                             "&ifeq &19 24 define ifeq 3\n&ifeq &19 28 delete ifeq\n&ifeq &19 31 delete x\n"
                             "&ifneq x &19 &add 1 &1\n&type &1\n")}},
             "t\n"},
        Case{"tracing switched on and off in the middle of a loop",
             {{"t.daq", loop("&ifeq &19 10 verbose 1\n&ifeq &19 13 verbose 0\n&add 2 &1\n&type &1\n", 16)}},
             "t\n"},
        Case{"levels: a loop calling a looping script, globals and other levels' slots",
             {{"t.daq", loop("inner &19\n&add &nstack &110\n&let &2 pop\n&add &2 &1\n", 10)},
              {"inner.daq", "&move 0 &3\n;l\n&add 1 &3\n&add 1 &100\n&add 1 &201\n&iflt &3 &1 &goto l\n&ret &3\n"}},
             "&move 0 &100\n&move 0 &110\nt\n&type &100 &110 &1\n"},
        Case{"commands and other operations on decoded lines",
             {{"t.daq", "define spec 8\n" +
                            loop("&add 1 &1 &poke spec 3 &1\n&iflt &1 4 rem a command after a condition\n"
                                 "&add 1 &2 ; then a comment\n&let &3 = &1 2 *\n&vars i j\n&move &i &4\n"
                                 "&type &peek spec 3 &3 &i\n&iflt &1 1000 &add 1 &5 &type five &5\n", 20)}},
             "t\n&type &1 &2 &3 &4 &5\n"},
        Case{"a loop that runs unmasked (event words may come between lines)",
             {{"t.daq", "&unmask\n" + loop("&add 3 &1\n&type &1\n", 15) + "&mask\n"}},
             "t\n"},
        Case{"nested loops: a counter set again while its number is kept",
             {{"t.daq", "&move 0 &1\n;outer\n&move 0 &2\n;inner\n&add 1 &2\n&iflt &2 30 &goto inner\n"
                        "&add 1 &1\n&iflt &1 30 &goto outer\n&type done &1 &2\n"}},
             "t\n"},
        Case{"nested loops reading the inner counter as text",
             {{"t.daq", "&move 0 &1\n;outer\n&move 0 &2\n;inner\n&add 1 &2\n&iflt &2 30 &goto inner\n"
                        "&add 1 &1\n&move &2 &3\n&add &3 &4\n&iflt &1 30 &goto outer\n&type done &1 &2 &3 &4\n"}},
             "t\n"},
        Case{"at the keyboard nothing is decoded",
             {},
             "&move 0 &1\n;x\n&add 1 &1\n&iflt &1 3 &goto x\n&type &1\n",
             false}));

// Whatever a poll point does to the reading is followed: here a poller that, after a while,
// moves the script to its end (as the end of the script levels by an interrupt would) ends a
// loop that would never end by itself.
TEST(DecodedLinesPoll, APollThatMovesTheReadingIsFollowed) {
  // Acts exactly once, at its 2000th call, when the loop is well under way, and moves the current
  // input to the end of its text. The input is looked up at that moment because it changes with
  // the script level.
  struct EndScript : Poller {
    Daq& d;
    int calls = 0;
    explicit EndScript(Daq& daq) : d(daq) {}
    void poll_now() override {
      if (++calls == 2000)
        if (TextInput* s = d.interp.current_input->text_input()) s->seek(s->text().size());
    }
  };
  char name[] = "/tmp/daq_decoded_XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const auto old_dir = std::filesystem::current_path();
  std::filesystem::current_path(name);
  // The jump back has no condition, so only the poller can end this script; if the moved position
  // were ignored, the test would hang instead of failing.
  std::ofstream("t.daq") << "&move 0 &1\n;l\n&add 1 &1\n&goto l\n";
  TestDaq t;
  EndScript poller(t.d);
  t.d.platform.add_poller(&poller);
  std::string out = t.run("t\n&type ended\n");
  // Taken off before the test returns, since the poller is destroyed before t and the platform
  // holds a pointer to it.
  t.d.platform.remove_poller(&poller);
  std::filesystem::current_path(old_dir);
  std::filesystem::remove_all(name);
  // This text comes from the keyboard line after the script call, so it shows that control came
  // back to the caller.
  EXPECT_NE(out.find("\nended "), std::string::npos);
  // Makes sure the loop was running decoded, not through the reader, when the poller stepped in.
  EXPECT_GT(t.d.script.decoded_lines_run, 1000u);
}

// Scripts made at random from the operations, operands and line shapes the decoded form
// knows and those it leaves to the reader: one loop of 25 turns around a body of 12 lines whose
// jumps only go forward.
std::string random_script(std::mt19937& random) {
  // Each pick uses up one random number. The order in which the calls joined by + in one statement
  // are made is left to the compiler, so the same seed can give different scripts elsewhere; the
  // printed script identifies a failure, not its number.
  auto pick = [&](std::initializer_list<const char*> l) { return std::string(l.begin()[random() % l.size()]); };
  // Seven times in eight one of &1 to &6, otherwise a slot of another level, the unset &7 or an
  // unknown name. It never gives &19, because a line that overwrote the loop counter could keep
  // the script from ending.
  auto var = [&] { return random() % 8 ? "&" + std::to_string(1 + random() % 6) : pick({"&101", "&202", "&7", "&x"}); };
  auto literal = [&] {
    return pick({"0", "1", "-3", "7", "250", "32767", "1.5", "-0.25", "2e2", "0x1F", "abc", "x", "top", "\"q t\""});
  };
  auto value = [&] { return random() % 2 ? var() : literal(); };
  std::string text;
  // Gives &1 to &6 a value of random kind, so integer, floating and text operands meet from the
  // first turn.
  for (int v = 1; v <= 6; ++v) text += "&move " + literal() + " &" + std::to_string(v) + "\n";
  text += "&move 0 &19\n;top\n";
  // Numbers the jump targets. Each jump gets a label of its own, written just after the lines it
  // skips, so jumps go forward and no label is defined twice.
  int labels = 0;
  for (int line = 0; line < 12; ++line) {
    switch (random() % 16) {
      case 0:
      case 1:
        text += "&" + pick({"add", "sub", "mul", "div", "mod", "or", "and", "xor", "add$", "addi$"}) + " " + value() +
                " " + var() + "\n";
        break;
      case 2: text += "&move " + value() + " " + var() + "\n"; break;
      case 3:
        text += "&" + pick({"iflt", "ifgt", "ifgteq", "iflteq", "ifeq", "ifneq"}) + " " + value() + " " + value() +
                pick({" &type yes", " &cat no", " {\n&type in-block\n}", " &add 1 &6", " rem cmd"}) + "\n";
        break;
      case 4:
        text += "&if " + value() + " " + pick({".lt.", ".gteq.", "==", "!==", ".eq.", "\"<\"", ".x."}) + " " +
                value() + " &type if\n";
        break;
      case 5: text += "&ifgtzero " + value() + " &cat gtz\n"; break;
      case 6: text += pick({"&type ", "&cat "}) + value() + " " + value() + "\n"; break;
      case 7: text += pick({"; comment", "", "   \t", "&add 1 &1 ; note", "&nl"}) + "\n"; break;
      case 8:
        // The counter takes each value from 0 to 24 once, so the jump is made in exactly one turn
        // and skipped is printed in the others.
        text += "&ifeq &19 " + std::to_string(random() % 25) + " &goto f" + std::to_string(labels) + "\n&type skipped\n;f" +
                std::to_string(labels) + "\n";
        ++labels;
        break;
      case 9: text += "&let " + var() + " = " + value() + " " + value() + " " + pick({"+", "*", "-"}) + "\n"; break;
      case 10:
        // Comes into effect in a single turn, so the same lines run both before and after a name
        // such as add, iflt or top also belongs to an array.
        text += "&ifeq &19 " + std::to_string(random() % 25) + " " +
                pick({"define x 3", "delete x", "define top 2", "delete top", "learn x &type replay#",
                      "define add 4 type rump", "drename add nadd", "define iflt 2"}) + "\n";
        break;
      // 9 lies outside the range of 1 to 8, so the refusal is compared as well.
      case 11: text += "&ifeq &19 " + std::to_string(random() % 25) + " &precision " + pick({"2", "6", "9"}) + "\n"; break;
      case 12: text += "&ifeq &19 " + std::to_string(random() % 25) + " verbose " + pick({"1", "0"}) + "\n"; break;
      // Two operations on one line, the second a condition that may read what the first has just
      // stored.
      case 13: text += "&add " + value() + " " + var() + " &ifgt " + var() + " " + value() + " &type both\n"; break;
      case 14:
        // In turn 3 the jump leaves the block from its middle, provided the outer condition holds;
        // the label stands after the closing brace.
        text += "&ifgt " + value() + " " + value() + " {\n&" + pick({"add", "xor"}) + " " + value() + " " + var() +
                "\n&ifeq &19 3 &goto f" + std::to_string(labels) + "\n}\n;f" + std::to_string(labels) + "\n";
        ++labels;
        break;
      default: text += "&" + pick({"add", "sub"}) + " " + pick({"1", "2", "&19"}) + " " + var() + "\n"; break;
    }
  }
  // After the 25th turn &19 is 25, the condition 25 < 25 fails and the loop ends. Tracing is
  // switched off here because a body line may have left it on.
  text += "&add 1 &19\n&iflt &19 25 &goto top\nverbose 0\n&type end &1 &2 &3 &4 &5 &6\n";
  return text;
}

TEST(DecodedLinesAtRandom, RunAsTheTokenReaderReadsThem) {
  // A fixed seed gives the same series in every run of one build. All scripts draw from this one
  // generator, so a change to random_script changes the ones after it too.
  std::mt19937 random(2024);
  uint64_t decoded_lines = 0;
  for (int i = 0; i < 400; ++i) {
    const std::string script = random_script(random);
    const Outcome reader = run_once({{"t.daq", script}}, "t\n&type &1\n", false);
    const Outcome decoded = run_once({{"t.daq", script}}, "t\n&type &1\n", true);
    // ASSERT stops at the first difference and prints the script, which can then be added to the
    // cases above.
    ASSERT_EQ(decoded.output, reader.output) << script;
    ASSERT_TRUE(decoded.state == reader.state) << script;
    decoded_lines += decoded.decoded_lines;
  }
  // 400 scripts of 25 turns make 10000 turns, so this asks for more than ten decoded lines a turn
  // on average, out of about a dozen body lines and the two that count.
  EXPECT_GT(decoded_lines, 100000u);
}

}  // namespace
}  // namespace daq::test
