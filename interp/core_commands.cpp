// The interpreter's own commands: verbose, help, rem and the block brackets.
#include <cstring>
#include <string>

#include "app/daq.h"
#include "interp/paths.h"
#include "interp/prompt.h"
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

bool show_page(Daq& d, const std::string& topic) {
  std::string page = help_dir() + "/" + topic + ".hlp";
  std::string text;
  if (!TextInput::load(page, text)) return false;
  const char* pager = std::getenv("PAGER");
  std::string program = pager && *pager ? pager : "more";
  // The pager is run without a shell: the page path is one argument, whatever it holds.
  if (run_program(d.platform, {"/bin/sh", "-c", program + " \"$1\"", "pager", page}) != 0 &&
      !d.platform.console.terminal())
    std::fputs(text.c_str(), d.console_out());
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

int help_command(Daq& d) {
  TextScreen& s = d.platform.screen;
  enter_help_screen(s);
  char topic[kTokenChars + 1];
  int kind = get_token(d, topic);
  if (kind == T_NAME) {
    page_or_message(d, topic);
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

std::span<const Command> interp_commands() {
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
