// The interpreter's own commands: verbose, help, rem and the block brackets.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/daq.h"
#include "session/command_loop.h"
#include "platform/paths.h"
#include "session/prompt.h"
#include "platform/shell.h"

namespace daq {

namespace {

int verbose_command(Daq& d) {
  char buf[16];
  if (get_token(d, buf) == T_INTEGER) d.interp.verbose = static_cast<uint16_t>(token_integer(buf));
  std::fprintf(d.out(), "\nVERBOSE = %u", d.interp.verbose);
  skip_to_eol(d);
  return 0;
}

// A help topic names a page file: plain file-name characters only, so a topic can never
// reach outside the help folder.
bool plain_topic(const char* t) {
  if (!*t) return false;
  for (const char* p = t; *p; ++p)
    if (!(std::isalnum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '-' || *p == '$' || *p == '.'))
      return false;
  return t[0] != '.';
}

// A page written on the DOS PC (CR-LF line ends, a final Ctrl-Z) is shown from a converted
// copy, so the pager sees plain lines; "" when the page is plain already.
std::string plain_copy(const std::string& page, const std::string& text) {
  struct stat st;
  if (stat(page.c_str(), &st) != 0 || static_cast<size_t>(st.st_size) == text.size()) return "";
  const char* tmp = std::getenv("TMPDIR");
  std::string copy = std::string(tmp && *tmp ? tmp : "/tmp") + "/daq-help-XXXXXX";
  int fd = mkstemp(copy.data());
  if (fd < 0) return "";
  bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!written) {
    unlink(copy.c_str());
    return "";
  }
  return copy;
}

bool show_page(Daq& d, const std::string& topic) {
  HostPath found = find_host_path(help_dir().path + "/" + topic + ".hlp");
  if (!found.ok()) {
    report_clash(d.out(), "help", found);
    return true;
  }
  const std::string& page = found.path;
  std::string text;
  if (!TextInput::load(page, text)) return false;
  std::string copy = plain_copy(page, text);
  const char* pager = std::getenv("PAGER");
  std::string program = pager && *pager ? pager : "more";
  // The pager is run without a shell: the page path is one argument, whatever it holds.
  if (run_program(d.platform, {"/bin/sh", "-c", program + " \"$1\"", "pager", copy.empty() ? page : copy}) != 0 &&
      !d.platform.console.terminal())
    std::fputs(text.c_str(), d.console_out());
  if (!copy.empty()) unlink(copy.c_str());
  return true;
}

// The help pages are shown on a black and white text screen; the system's colours come back
// afterwards.
void enter_help_screen(TextScreen& s) {
  s.text_mode(2);
  s.text_background(0);
  s.text_color(15);
  s.clear();
}

void leave_help_screen(TextScreen& s) {
  s.text_mode(3);
  s.text_background(1);
  s.text_color(15);
  s.clear();
}

void page_or_message(Daq& d, const char* topic) {
  std::string page = help_page_of(topic);
  if (!plain_topic(page.c_str()) || !show_page(d, page)) std::fprintf(d.out(), "\nHelp not available for %s", topic);
}

// The page of a script operation in the help folder's ops/: its own file, or the page whose
// first lines (the forms it is written in) show "&word" among others of its family.
std::string op_page_of(const std::string& word) {
  const std::string folder = help_dir().path + "/ops";
  std::string text;
  if (plain_topic(word.c_str())) {
    HostPath own = find_host_path(folder + "/" + word + ".hlp");
    if (own.ok() && TextInput::load(own.path, text)) return "ops/" + word;
  }
  std::vector<std::string> pages;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".hlp") == 0) pages.push_back(name.substr(0, name.size() - 4));
    }
    closedir(dir);
  }
  std::sort(pages.begin(), pages.end());
  for (const std::string& page : pages) {
    if (!TextInput::load(folder + "/" + page + ".hlp", text)) continue;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line) && !line.empty() && line != "\r";) {
      std::istringstream words(line);
      for (std::string w; words >> w;)
        if (w == "&" + word) return "ops/" + page;
    }
  }
  return "";
}

void op_page_or_message(Daq& d, const char* word) {
  const std::string page = d.interp.ops.find(word) ? op_page_of(word) : "";
  if (page.empty() || !show_page(d, page)) std::fprintf(d.out(), "\nHelp not available for &%s", word);
}

// "help let": a command's page (or a page of that name) first; the operation's page where
// no command has that name.
void word_page_or_message(Daq& d, const char* topic) {
  const std::string page = help_page_of(topic);
  const bool command = d.interp.commands.count(topic) > 0;
  if (plain_topic(page.c_str()) && (command || !d.interp.ops.find(topic)) && show_page(d, page)) return;
  if (!command && d.interp.ops.find(topic)) {
    op_page_or_message(d, topic);
    return;
  }
  std::fprintf(d.out(), "\nHelp not available for %s", topic);
}

int help_command(Daq& d) {
  TextScreen& s = d.platform.screen;
  enter_help_screen(s);
  char topic[kTokenChars + 1];
  // The topic is read as written: "&let" names the operation, which must not run.
  Interp& r = d.interp;
  const bool saved = r.symbol_mode;
  r.symbol_mode = true;
  int kind = get_token(d, topic);
  if (kind == T_AMP) {
    kind = get_token(d, topic);
    r.symbol_mode = saved;
    if (kind == T_NAME || kind == T_INTEGER) op_page_or_message(d, topic);
    else std::fputs("\nHelp not available for &", d.out());
    leave_help_screen(s);
    skip_to_eol(d);
    return 0;
  }
  r.symbol_mode = saved;
  if (kind == T_NAME) {
    word_page_or_message(d, topic);
  } else if (kind == T_EOL || kind == T_EOF) {
    page_or_message(d, "help");
  } else {
    std::fprintf(d.out(), "\nHelp not available for %s", kind == T_INTEGER || kind == T_FLOATING ? topic : "");
  }
  leave_help_screen(s);
  skip_to_eol(d);
  return 0;
}

int rest_of_line_ignored(Daq& d) {
  skip_to_eol(d);
  return 0;
}

}  // namespace

void show_help(Daq& d, const char* topic) {
  enter_help_screen(d.platform.screen);
  page_or_message(d, topic);
  leave_help_screen(d.platform.screen);
}

std::span<const Command> session_commands() {
  static const Command table[] = {
      {"{", rest_of_line_ignored, false},
      {"}", rest_of_line_ignored, false},
      {"verbose", verbose_command, false},
      {"help", help_command, false},
      {"rem", rest_of_line_ignored, false},
  };
  return table;
}

}  // namespace daq
