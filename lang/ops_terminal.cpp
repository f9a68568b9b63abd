// Terminal operations: token lists to the output stream and to the console window, the
// window, cursor and colours, the wait, and line input from the console.
#include <cstring>
#include <string>

#include "app/daq.h"
#include "lang/waits.h"
#include "lang/ops_common.h"

namespace daq {

namespace {

// Writes the tokens of the rest of the line, each followed by separator, one by one as they
// are read: what an operation inside the list writes or waits for comes in its place.
template <typename Write>
int write_token_list(Daq& d, const char* before, const char* separator, Write write) {
  write(before);
  Operand o;
  while (read_operand(d, o), !o.ended()) {
    write(token_spelling(o));
    write(separator);
  }
  return o.kind;
}

int write_list(Daq& d, const char* before, const char* separator) {
  return write_token_list(d, before, separator, [&](const char* text) { std::fputs(text, d.out()); });
}

int write_console_list(Daq& d, const char* before, const char* separator) {
  return write_token_list(d, before, separator, [&](const char* text) { d.platform.screen.write(text); });
}

// One integer operand; false (with the message written and the line ended) otherwise.
bool integer_operand(Daq& d, const char* message, long& value, int& end) {
  Operand o;
  if (read_operand(d, o) != T_INTEGER) {
    std::fputs(message, d.out());
    end = end_line(d, o);
    return false;
  }
  value = token_integer(o.text);
  return true;
}

template <void (TextScreen::*Set)(int)>
int screen_setting(Daq& d, const char* message) {
  long value;
  int end;
  if (!integer_operand(d, message, value, end)) return end;
  (d.platform.screen.*Set)(static_cast<int>(value));
  return end_line(d, T_NAME);
}

// &read, &iread, &fread: a line typed at the console, never the script.
int read_console(Daq& d, int kind) {
  Destination dest = read_destination(d);
  FILE* out = d.out();
  switch (dest.status) {
    case DestStatus::kNoAmpersand: std::fputs("\nERROR(Token): &read needs &n for destination\n", out); break;
    case DestStatus::kUnknownName: std::fprintf(out, "\nERROR(Token): &read undefined variable %s.", dest.token.text); break;
    case DestStatus::kOutOfRange: std::fprintf(out, "\nERROR(Token): &read &%s variable range error.\n", dest.token.text); break;
    case DestStatus::kWrongKind: std::fprintf(out, "\nERROR(Token): &read %s need variable.\n", token_spelling(dest.token)); break;
    case DestStatus::kOk: break;
  }
  if (dest.status != DestStatus::kOk) return end_line(d, dest.token);
  Console& console = d.platform.console;
  // At the keyboard the console is also the command input: the typed line comes after the
  // line holding the operation.
  bool console_is_input = d.interp.current_input == &console;
  int end = console_is_input ? end_line(d, dest.token) : T_EOL;
  std::string line;
  if (!console_line(d, line)) {
    if (!d.platform.interrupted())
      std::fputs("\nERROR(Token): &read console input has ended, nothing read.\n", out);
  } else {
    if (line.size() > 15) line.resize(15);
    store_var(d, dest.ref, line.c_str(), kind);
  }
  return console_is_input ? end : end_line(d, dest.token);
}

int type_op(Daq& d, char*, size_t) { return write_list(d, "\n", " "); }
int cat_op(Daq& d, char*, size_t) { return write_list(d, "", ""); }

int nl_op(Daq& d, char*, size_t) {
  std::fputs("\n", d.out());
  return end_line(d, T_NAME);
}

int typew_op(Daq& d, char*, size_t) { return write_console_list(d, "\r\n", " "); }
int catw_op(Daq& d, char*, size_t) { return write_console_list(d, "", ""); }

int clrscr_op(Daq& d, char*, size_t) {
  d.platform.screen.clear();
  return end_line(d, T_NAME);
}

// The text window between rows top and bottom, in its colours.
int open_pane(Daq& d, int top, int bottom, int color, int background) {
  TextScreen& s = d.platform.screen;
  s.window(1, top, 80, bottom);
  s.text_color(color);
  s.text_background(background);
  return end_line(d, T_NAME);
}

int opentop_op(Daq& d, char*, size_t) { return open_pane(d, 1, 12, 0, 15); }
int openbottom_op(Daq& d, char*, size_t) { return open_pane(d, 13, 24, 15, 2); }

int gotoxy_op(Daq& d, char*, size_t) {
  long x, y;
  int end;
  if (!integer_operand(d, "\nERROR(Token): &gotoxy x not integer type.\n", x, end)) return end;
  if (!integer_operand(d, "\nERROR(Token): &gotoxy y not integer type.\n", y, end)) return end;
  d.platform.screen.gotoxy(static_cast<int>(x), static_cast<int>(y));
  return end_line(d, T_NAME);
}

int textattr_op(Daq& d, char*, size_t) {
  return screen_setting<&TextScreen::text_attr>(d, "\nERROR(Token): &textattr attribute not integer type.\n");
}
int textcolor_op(Daq& d, char*, size_t) {
  return screen_setting<&TextScreen::text_color>(d, "\nERROR(Token): &textcolor color not integer type.\n");
}
int textbackground_op(Daq& d, char*, size_t) {
  return screen_setting<&TextScreen::text_background>(d, "\nERROR(Token): &textbackground color not integer type.\n");
}
int textmode_op(Daq& d, char*, size_t) {
  return screen_setting<&TextScreen::text_mode>(d, "\nERROR(Token): &textmode mode not integer type.\n");
}

// The wait goes through the idle poll, so acquisition goes on and a full event buffer is
// saved meanwhile; Ctrl-C ends it.
int delay_op(Daq& d, char*, size_t) {
  long ms;
  int end;
  if (!integer_operand(d, "\nERROR(Token): &delay time not integer type.\n", ms, end)) return end;
  std::fflush(d.out());
  idle_wait(d, static_cast<double>(ms > 0 ? ms : 0));
  return end_line(d, T_NAME);
}

int read_op(Daq& d, char*, size_t) { return read_console(d, T_NAME); }
int iread_op(Daq& d, char*, size_t) { return read_console(d, T_INTEGER); }
int fread_op(Daq& d, char*, size_t) { return read_console(d, T_FLOATING); }

}  // namespace

std::span<const Op> terminal_ops() {
  static const Op table[] = {
      {"iread", iread_op},
      {"fread", fread_op},
      {"read", read_op},
      {"type", type_op, Compiles::kList, 1},
      {"clrscr", clrscr_op},
      {"typew", typew_op},
      {"catw", catw_op},
      {"opentop", opentop_op},
      {"openbottom", openbottom_op},
      {"gotoxy", gotoxy_op},
      {"textattr", textattr_op},
      {"textcolor", textcolor_op},
      {"textbackground", textbackground_op},
      {"textmode", textmode_op},
      {"delay", delay_op},
      {"cat", cat_op, Compiles::kList, 0},
      {"nl", nl_op},
  };
  return table;
}

}  // namespace daq
