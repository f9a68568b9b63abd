// The goni command mode with its own prompt and words, the gonidebug flag editor, and the
// goniometer's command words.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/daq.h"
#include "goni/goni.h"
#include "goni/goni_move.h"
#include "lang/waits.h"
#include "platform/host_paths.h"
#include "platform/shell.h"

namespace daq {

namespace {

// The level prompt of a script level, shown as the command loop shows it.
void level_prompt(Daq& d, int line) {
  const Interp& r = d.interp;
  // Script levels prompt only when verbose is on. Here line is the count goni_command has kept
  // since the mode was entered, so it starts at 0 whatever line of the script the goni word stood
  // on.
  if (r.verbose) std::fprintf(d.out(), "\n[%d;%s(%d)]: ", r.level, r.script_name, line);
}

void mode_prompt(Daq& d, int line) {
  if (d.interp.level == 0) std::fputs("\nGoni> ", d.out());
  else level_prompt(d, line);
}

// A bare number does nothing in goni mode. It is reported when verbose is on and otherwise dropped
// without a word.
void report_number(Daq& d, int kind) {
  const Interp& r = d.interp;
  if (!r.verbose) return;
  std::fputs("DEBUG(command) input symbol recognized as", d.out());
  if (kind == T_INTEGER) {
    std::fputs(" type INTEGER...\n", d.out());
    std::fprintf(d.out(), " string '%s' value %ld\n", r.token, static_cast<long>(token_integer(r.token)));
  } else {
    std::fputs(" type FLOATING...\n", d.out());
    std::fprintf(d.out(), " string '%s' value %f\n", r.token, token_floating(r.token));
  }
}

// Runs word.daq of the current directory as a script level of the command loop.
bool run_script_level(Daq& d, const char* word) {
  std::string text;
  HostPath found = find_host_path(std::string(word) + ".daq");
  if (!found.ok()) {
    // A name clash is reported and counts as handled: returning true keeps goni_word from passing
    // the same word to the shell.
    report_clash(d.out(), "Command", found);
    skip_to_eol(d);
    return true;
  }
  const std::string& path = found.path;
  // False means there is no such script to load. The rest of the line has not been read yet, so
  // pass_to_shell can still take it as arguments.
  if (!TextInput::load(path, text)) return false;
  Interp& r = d.interp;
  if (r.level >= kMaxLevel) {
    std::fputs("\nERROR(Command): Recursion level exceeded(4).\n", d.out());
    skip_to_eol(d);
    return true;
  }
  // The nested loop works on the same Interp, so the input, output and script name of this level
  // are put aside and put back afterwards. Without that, goni_command would go on reading from the
  // finished script.
  Input* saved_input = r.current_input;
  FILE* saved_output = r.current_output;
  char saved_name[sizeof r.script_name];
  std::memcpy(saved_name, r.script_name, sizeof saved_name);
  std::snprintf(r.script_name, sizeof r.script_name, "%s", word);
  TextInput script(std::move(text), path);
  r.level++;
  r.command_loop(d, &script, saved_output);
  r.level--;
  std::memcpy(r.script_name, saved_name, sizeof saved_name);
  r.current_input = saved_input;
  r.current_output = saved_output;
  return true;
}

void pass_to_shell(Daq& d, const char* word) {
  // The raw read puts the rest of the line into d.interp.token, so word must not point there;
  // goni_word passes its own copy.
  std::string command = word;
  read_raw_line(d);
  const char* rest = d.interp.token;
  while (*rest == ' ' || *rest == '\t') ++rest;
  command += " ";
  command += rest;
  std::fprintf(d.out(), "\nDOS> %s\n", command.c_str());
  run_shell(d.platform, command);
  d.interp.last_kind = T_EOL;  // the raw read took the line
}

// True when the word is an array command that goni mode runs from the command table.
bool run_array_command(Daq& d, const char* w) {
  static const char* const kArrayWords[] = {"delete", "define", "def", "q", "learn"};
  for (const char* a : kArrayWords)
    if (std::strcmp(a, w) == 0) {
      // The command's result is dropped. A listed word that is missing from the table still counts
      // as handled, so it never becomes a script or shell command.
      auto it = d.interp.commands.find(w);
      if (it != d.interp.commands.end()) it->second->fn(d);
      return true;
    }
  return false;
}

// Tells goni_command what is left to do: kPrompt asks for the next prompt, kDone means any prompt
// was already written here, and kExit leaves the mode.
enum class WordEnd { kPrompt, kDone, kExit };

// The order of the tests decides what a word means: exit, axis names, built-in words, array words,
// a script, then the shell. A script called where.daq therefore cannot be started from this mode,
// as "where" matches first.
WordEnd goni_word(Daq& d, int line) {
  Goni& g = d.goni;
  Interp& r = d.interp;
  char w[kTokenChars + 1];
  // Copied because the commands called below read further tokens, and a nested script reuses
  // r.token.
  std::snprintf(w, sizeof w, "%s", r.token);
  if (!std::strcmp(w, "exit")) return WordEnd::kExit;
  int axis = axis_of_word(w);
  if (axis >= 0) {
    g.goni_axis = static_cast<int16_t>(axis);
    // Axis 0 to 5 gives 'U' to 'Z'. Before a move, refusal() replaces this with the controller's
    // letter from kGoniAxisTable.
    g.goni_letter = static_cast<char>('U' + axis);
  } else if (!std::strcmp(w, "gonimove") || !std::strcmp(w, "move")) {
    gonimove_command(d);
  } else if (!std::strcmp(w, "repeat")) {
    repeat_command(d);
  } else if (!std::strcmp(w, "restore")) {
    restore_command(d);
  } else if (!std::strcmp(w, "where")) {
    where_command(d);
  } else if (!std::strcmp(w, "gonidebug")) {
    gonidebug_command(d);
  } else if (!std::strcmp(w, "help")) {
    d.interp.show_help(d, "goni");
  } else if (!std::strcmp(w, "rem") || run_array_command(d, w)) {
  } else if (run_script_level(d, w)) {
    // An exit requested inside the script ends goni mode as well, not just the script.
    if (r.exit_requested) return WordEnd::kExit;
    if (r.level == 0) std::fputs("\n\nGoni> ", d.out());
    else if (r.verbose) std::fprintf(d.out(), "> [%d;%s(%d)]", r.level, r.script_name, line);
    return WordEnd::kDone;
  } else {
    pass_to_shell(d, w);
    if (r.level == 0) std::fputs("\nGoni> ", d.out());
    return WordEnd::kDone;
  }
  // One command per line: whatever follows the word's own arguments is dropped, including the line
  // end. That is why goni_command counts the line itself for kPrompt.
  skip_to_eol(d);
  return WordEnd::kPrompt;
}

int goni_command(Daq& d) {
  Interp& r = d.interp;
  int line = 0;
  // At the keyboard no prompt is written here; the line end after the goni word comes back as
  // T_EOL and brings the first one.
  if (r.level > 0) level_prompt(d, line);
  for (;;) {
    int kind = get_token(d, r.token);
    switch (kind) {
      case T_EOL:
        ++line;
        mode_prompt(d, line);
        break;
      case T_EOF:
        // The end of a script ends the mode too, so a script need not say exit.
        if (r.level > 0) {
          std::fputs(" EOF---", d.out());
          return 0;
        }
        // The keyboard level reads on, unless its input has ended for good.
        if (d.platform.console.at_end() || r.exit_requested) return 0;
        break;
      case T_INTEGER:
      case T_FLOATING: report_number(d, kind); break;
      case T_NAME:
        switch (goni_word(d, line)) {
          case WordEnd::kExit: skip_to_eol(d); return 0;
          case WordEnd::kPrompt: ++line; mode_prompt(d, line); break;
          case WordEnd::kDone: ++line; break;
        }
        break;
      default: std::fputs(" Special T_SYMBOL\n", d.out()); break;
    }
  }
}

}  // namespace

// Shows the flags and flips one per answer until a line starts with '-' or the console ends. An
// empty line only shows the list again.
int gonidebug_command(Daq& d) {
  static const char* const kFlagTexts[kGoniDebugFlags] = {
      "\ndebugger[0]=%i check contents of c:daqsysgonipos.dat",
      "\ndebugger[1]=%i inhibit putcomstring, getcomstring, user enters report K response",
      "\ndebugger[2]=%i report K response unless fault detected",
      "\ndebugger[3]=%i follow intialisation",
      "\ndebugger[4]=%i follow each move",
  };
  uint16_t* flags = d.goni.goni_debug;
  skip_to_eol(d);  // the answers come from the console, which may be this input
  for (;;) {
    std::fputs("debugger status, 0=false (no action), 1=true (will act)", d.out());
    for (int i = 0; i < kGoniDebugFlags; ++i) std::fprintf(d.out(), kFlagTexts[i], flags[i]);
    std::fputs("\ntype the number of the element that you want to flip, negative exits", d.out());
    std::fflush(d.out());
    std::string answer;
    if (!console_line(d, answer) || answer[0] == '-') return 0;
    // Only the first character counts, so "12" flips flag 1. The range 0 to 4 must follow the
    // number of flags, as it guards the array index.
    if (answer[0] >= '0' && answer[0] <= '4') flags[answer[0] - '0'] ^= 1;
  }
}

// The span refers to a static table and so stays valid after the return.
std::span<const Command> goni_commands() {
  static const Command kCommands[] = {
      {"gonimove", gonimove_command, true},
      {"goni", goni_command, true, /*idle_only*/ true},
  };
  return kCommands;
}

}  // namespace daq
