// The help pages: every command word has one, and every page's example lines run as the
// commands take them, in a laboratory such as scripts/start gives.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "acq/acq.h"
#include "acq/acq_commands.h"
#include "files/files.h"
#include "lang/ops.h"
#include "goni/goni.h"
#include "peaks/peaks.h"
#include "session/prompt.h"
#include "support/test_daq.h"

namespace daq::test {
namespace {

namespace fs = std::filesystem;

const std::string kPages = std::string(DAQ_SHIPPED_DIR) + "/help";

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The example lines: what follows "Examples:" on its line and the indented lines under it,
// up to a blank line or text that is not indented.
std::vector<std::string> examples_of(const std::string& page) {
  std::vector<std::string> lines;
  std::istringstream in(page);
  bool inside = false;
  auto add = [&](const std::string& text) {
    const size_t from = text.find_first_not_of(' ');
    if (from != std::string::npos) lines.push_back(text.substr(from));
  };
  for (std::string line; std::getline(in, line);) {
    if (!inside && line.rfind("Examples:", 0) == 0) {
      inside = true;
      add(line.substr(9));
    } else if (inside) {
      if (line.empty() || line[0] != ' ') break;
      add(line);
    }
  }
  return lines;
}

std::vector<std::string> loop_and_table_words(const Daq& d) {
  std::vector<std::string> words = {"exit", "daqexit", "exitdaq", "rcmd", "*label"};
  for (const auto& [word, command] : d.interp.commands) words.emplace_back(word);
  return words;
}

TEST(HelpPages, EveryCommandWordHasAPage) {
  TestDaq t;
  for (const std::string& word : loop_and_table_words(t.d)) {
    const std::string page = help_page_of(word);
    EXPECT_TRUE(fs::exists(kPages + "/" + page + ".hlp")) << word << " has no page " << page;
  }
  // The index names every page but its own.
  const std::string index = read_text(kPages + "/help.hlp");
  for (const auto& entry : fs::directory_iterator(kPages)) {
    const std::string topic = entry.path().stem();
    if (topic == "help" || entry.is_directory()) continue;
    EXPECT_NE(index.find(" " + topic), std::string::npos) << topic << " is not in the index";
  }
}

// A working directory with data/, a system folder and the demonstration laboratory with its
// arrays, handler and goniometer, as an operator has them after scripts/start.
class HelpExamples : public ::testing::Test {
 public:
  void SetUp() override {
    saved_ = fs::current_path();
    char pattern[] = "/tmp/daq-help-XXXXXX";
    dir_ = mkdtemp(pattern);
    fs::current_path(dir_);
    fs::create_directories("root/sys");
    setenv("DAQ_ROOT", (dir_ + "/root").c_str(), 1);
    setenv("PAGER", "false", 1);  // a failed pager shows the page on the console stream
  }
  void TearDown() override {
    fs::current_path(saved_);
    fs::remove_all(dir_);
    unsetenv("DAQ_ROOT");
    unsetenv("PAGER");
  }

  // Each call works in a folder of its own.
  std::unique_ptr<TestDaq> lab() {
    const std::string work = dir_ + "/" + std::to_string(++labs_);
    fs::create_directories(work + "/data");
    fs::current_path(work);
    auto t = std::make_unique<TestDaq>();
    std::string error;
    EXPECT_TRUE(acq_use_lab_text(t->d, read_text(std::string(DAQ_SHIPPED_DIR) + "/lab/demo.toml"), error)) << error;
    EXPECT_TRUE(goni_start(t->d, error)) << error;
    t->run(
        "define spec 4096\ndefine det0 4096\ndefine det1 1024\ndefine ev 4000 type 10\n"
        "vector 0 det0\nvector 1 det1 1024\nvector 10 ev\nloadint adc8\ndisk 0\n"
        "gonimove tilt by 0.0025\ny\ngonimove tilt by -0.0025\n");
    t->d.platform.console.clear_captured();
    return t;
  }

  std::filesystem::path saved_;
  std::string dir_;
  int labs_ = 0;
};

TEST_F(HelpExamples, EveryPageExampleRunsAsItsCommandTakesIt) {
  std::map<std::string, std::set<std::string>> words_of_page;
  {
    TestDaq t;
    for (const std::string& word : loop_and_table_words(t.d)) words_of_page[help_page_of(word)].insert(word);
  }
  for (const auto& entry : fs::directory_iterator(kPages)) {
    if (entry.is_directory()) continue;
    const std::string topic = entry.path().stem();
    const std::vector<std::string> lines = examples_of(read_text(entry.path()));
    const bool command_page = words_of_page.count(topic) || topic == "rump";
    if (!command_page) continue;
    ASSERT_FALSE(lines.empty()) << topic << " shows no example";
    // At least one line uses the page's command.
    bool uses = false;
    for (const std::string& line : lines) {
      const std::string first = line.substr(0, line.find(' '));
      uses |= words_of_page[topic].count(first) > 0;
    }
    if (topic == "rump") uses = true;  // its command word is an array's name
    EXPECT_TRUE(uses) << topic << ": no example uses the command";

    auto t = lab();
    // The lines go in as typed, one after the other; a display reads its keys from the same
    // input, so each of its lines goes alone, and a live one is ended with Esc.
    std::vector<std::string> inputs(1);
    for (const std::string& line : lines) {
      if (topic != "plot") {
        inputs.back() += line + "\n";
        continue;
      }
      const bool live = line.find(" exec") == std::string::npos && line.find(" end") == std::string::npos;
      inputs.push_back(line + "\n" + (live ? "\x1b" : ""));
    }
    std::string input, out;
    testing::internal::CaptureStderr();
    for (const std::string& text : inputs) {
      input += text;
      out += t->run(text);
    }
    out += testing::internal::GetCapturedStderr();
    for (const char* fault :
         {"ERROR", "Error", "DOS> ", "Help not available", "Cannot", "not defined", "not found", "key was"})
      EXPECT_EQ(out.find(fault), std::string::npos) << topic << ":\n" << input << "---\n" << out;
    if (topic == "rump") {
      EXPECT_NE(out.find("Beam:        2.275 MeV      4He+"), std::string::npos) << out;
    } else if (topic == "help") {
      EXPECT_NE(out.find("define <name> <length>"), std::string::npos) << out;
    }
  }
}

std::vector<std::string> operation_words() {
  std::vector<std::string> words;
  for (auto list : {variable_ops(), control_ops(), terminal_ops(), arith_ops(), peek_ops(), acq_ops(), files_ops(),
                    serial_ops(), peaks_ops()})
    for (const Op& op : list) words.emplace_back(op.word);
  return words;
}

// "help scripts" lists every operation on a line of its own; "help &word" shows its page,
// without the operation running; "help word" too where no command has that name.
TEST_F(HelpExamples, EveryOperationIsListedAndHasItsPage) {
  const std::string listing = read_text(kPages + "/scripts.hlp");
  auto t = lab();
  for (const std::string& word : operation_words()) {
    EXPECT_NE(listing.find("\n  &" + word + " "), std::string::npos) << word << " is not in help scripts";
    t->d.platform.console.clear_captured();
    std::string out = t->run("help &" + word + "\n");
    EXPECT_EQ(out.find("Help not available"), std::string::npos) << word << ":\n" << out;
    // The page opens with the forms the operation is written in.
    EXPECT_NE(out.find("&" + word), std::string::npos) << word << ":\n" << out;
    if (t->d.interp.commands.count(word)) continue;
    t->d.platform.console.clear_captured();
    EXPECT_EQ(t->run("help " + word + "\n"), out) << word;
  }
  // An operation that would write or wait does not run when its page is asked for.
  t->d.platform.console.clear_captured();
  std::string out = t->run("help &type not typed\nhelp &delay 100000\nhelp &ret 1\n&type &nstack\n");
  EXPECT_EQ(out.find("not typed "), std::string::npos) << out;
  EXPECT_NE(out.find("\n0 "), std::string::npos) << out;
  // A command of that name keeps its page.
  for (const char* word : {"read", "tag", "disk", "t0", "add", "sub"}) {
    t->d.platform.console.clear_captured();
    out = t->run(std::string("help ") + word + "\n");
    EXPECT_EQ(out.find("\n&"), std::string::npos) << word << ":\n" << out;
    EXPECT_EQ(out.find("DAQ> &"), std::string::npos) << word << ":\n" << out;
  }
  t->d.platform.console.clear_captured();
  out = t->run("help &nosuch\n");
  EXPECT_NE(out.find("Help not available for &nosuch"), std::string::npos) << out;
}

// Each operation's example runs as a script, with no error, and shows what its page says.
TEST_F(HelpExamples, EveryOperationExampleRunsInAScript) {
  for (const auto& entry : fs::directory_iterator(kPages + "/ops")) {
    const std::string topic = entry.path().stem();
    const std::string page = read_text(entry.path());
    const std::vector<std::string> lines = examples_of(page);
    ASSERT_FALSE(lines.empty()) << topic << " shows no example";
    auto t = lab();
    std::ofstream script("example.daq");
    for (const std::string& line : lines) script << line << "\n";
    script.close();
    std::string typed;
    for (const std::string& line : lines)
      if (line.find("read &") != std::string::npos) typed = "25\n";
      else if (line.find("&wtkbd") != std::string::npos) typed = "x\n";
    testing::internal::CaptureStderr();
    std::string out = t->run("example\n" + typed);
    out += testing::internal::GetCapturedStderr();
    for (const char* fault : {"ERROR", "Error", "DOS> ", "Help not available", "Cannot", "not defined", "not found"})
      EXPECT_EQ(out.find(fault), std::string::npos) << topic << ":\n" << out;
    const size_t shows = page.find("\nShows: ");
    if (shows != std::string::npos) {
      const std::string expected = page.substr(shows + 8, page.find('\n', shows + 1) - shows - 8);
      EXPECT_NE(out.find(expected), std::string::npos) << topic << " does not show '" << expected << "':\n" << out;
    }
  }
}

TEST_F(HelpExamples, HelpInTheGoniometerModeShowsItsPage) {
  auto t = lab();
  std::string out = t->run("goni\nhelp\nexit\n");
  EXPECT_NE(out.find("Goniometer command mode, with its prompt"), std::string::npos) << out;
  EXPECT_EQ(out.find("DOS> "), std::string::npos) << out;
  out = t->run("help def\nhelp {\nhelp *label\n");
  EXPECT_NE(out.find("define <name> <length>"), std::string::npos) << out;
  EXPECT_NE(out.find("Block brackets for scripts"), std::string::npos) << out;
  EXPECT_NE(out.find("A comment: the rest of the line is ignored and no prompt"), std::string::npos) << out;
}

}  // namespace
}  // namespace daq::test
