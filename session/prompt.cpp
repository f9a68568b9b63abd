// The terminal prompt's services: Tab completion, the help page of every word, and the
// question before an exit that would lose unsaved counts.
#include "session/prompt.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "acq/handlers.h"
#include "app/daq.h"
#include "lang/waits.h"
#include "platform/paths.h"
#include "store/array_marks.h"

namespace daq {

namespace {

// Words the command loop itself takes beside the command table, as completion offers them.
const char* const kLoopWords[] = {"exit", "rcmd"};

struct PageOf {
  const char* word;
  const char* page;
};
// Other spellings of a command: they share its help page and are not offered by completion,
// so that a prefix of both completes to the full word ("def" Tab gives "define").
const PageOf kOtherSpellings[] = {{"def", "define"}, {"v", "vector"}, {"daqexit", "exit"}, {"exitdaq", "exit"}};
// Words that cannot name a page file.
const PageOf kPageNames[] = {{"{", "blocks"}, {"}", "blocks"}, {"*label", "label"}};

bool other_spelling(const std::string& word) {
  for (const PageOf& s : kOtherSpellings)
    if (word == s.word) return true;
  return false;
}

// The files of a folder whose names end in ext (letter case aside), without it.
void names_in(const std::string& folder, const char* ext, std::vector<std::string>& names) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  const size_t n = std::strlen(ext);
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() > n && strcasecmp(name.c_str() + name.size() - n, ext) == 0)
      names.push_back(name.substr(0, name.size() - n));
  }
  closedir(dir);
}

void command_words(const Daq& d, std::vector<std::string>& words) {
  for (const auto& [word, command] : d.interp.commands)
    if (!other_spelling(std::string(word))) words.emplace_back(word);
  for (const char* w : kLoopWords) words.emplace_back(w);
}

void array_names(const Daq& d, std::vector<std::string>& names, bool commands_only) {
  for (int i = 0; i < d.store.array_count; ++i) {
    const ArrayDescriptor& a = d.store.array_table[i];
    if (!a.live()) continue;
    // At the start of a line a name is a command only when it replays a text or opens a
    // RUMP header.
    if (commands_only && a.type != kDefinition && a.type != kRump) continue;
    names.emplace_back(a.name);
  }
}

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace

void connect_console(Daq& d) {
  Console& c = d.platform.console;
  c.set_completer([&d](const std::string& before, const std::string& word) {
    return completion_candidates(d, before, word);
  });
  c.set_prompt_test([&d] {
    const Interp& r = d.interp;
    return r.level == 0 && r.at_prompt && r.current_input == &d.platform.console;
  });
}

std::vector<std::string> completion_candidates(Daq& d, const std::string& before, const std::string& word) {
  std::vector<std::string> words;
  const std::vector<std::string> previous = words_of(before);
  const bool command_position = previous.empty() || (previous.size() == 1 && previous[0] == "rcmd");
  if (command_position) {
    command_words(d, words);
    array_names(d, words, true);
    // Folders found as the search finds them, letter case aside.
    for (const std::string& folder : script_folders())
      names_in(folder.empty() ? folder : find_host_path(folder).path, ".daq", words);
  } else if (previous[0] == "help" && previous.size() == 1) {
    words = help_topics();
  } else if (previous[0] == "loadint" && previous.size() == 1) {
    for (const HandlerInfo& h : handler_table()) words.emplace_back(h.name);
  } else {
    array_names(d, words, false);
  }
  words.erase(std::remove_if(words.begin(), words.end(),
                             [&](const std::string& w) { return w.compare(0, word.size(), word) != 0; }),
              words.end());
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

std::string help_page_of(const std::string& topic) {
  for (const auto& table : {std::span<const PageOf>(kOtherSpellings), std::span<const PageOf>(kPageNames)})
    for (const PageOf& s : table)
      if (topic == s.word) return s.page;
  return topic;
}

std::vector<std::string> help_topics() {
  std::vector<std::string> topics;
  names_in(help_dir().path, ".hlp", topics);
  std::sort(topics.begin(), topics.end());
  return topics;
}

bool exit_confirmed(Daq& d) {
  Interp& r = d.interp;
  Console& c = d.platform.console;
  if (r.level != 0 || r.current_input != &c || !c.terminal()) return true;
  const std::vector<int> unsaved = unsaved_arrays(d);
  if (unsaved.empty()) return true;
  skip_to_eol(d);  // the answer is the next key, not the rest of this line
  FILE* out = d.out();
  std::fputs("\nThese arrays have counts that are not saved:", out);
  size_t column = 80;
  for (int index : unsaved) {
    const char* name = d.store.array_table[index].name;
    if (column + std::strlen(name) + 2 > 78) {
      std::fputs("\n ", out);
      column = 1;
    }
    std::fprintf(out, " %s", name);
    column += std::strlen(name) + 1;
  }
  std::fputs("\nExit and lose them? (Y|N)", out);
  std::fflush(out);
  const int key = console_key(d);
  if (key < 0) return !d.platform.interrupted();  // nobody is left to answer, or Ctrl-C: no
  const char answer = static_cast<char>(key & 0xFF);
  const bool yes = answer == 'y' || answer == 'Y';
  std::fprintf(out, "%c%s", answer > ' ' && answer < 127 ? answer : ' ', yes ? "\n" : "");
  return yes;
}

}  // namespace daq
