// The command loop and its small shared routines.
#include "session/command_loop.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "acq/acq.h"
#include "app/daq.h"
#include "files/files.h"
#include "lang/compiled_lines.h"
#include "lang/waits.h"
#include "platform/paths.h"
#include "session/prompt.h"
#include "platform/shell.h"
#include "arrays/array_commands.h"

namespace daq {

namespace {

// One activation of the loop: one level.
struct Activation {
  bool running = true;
  int line_number = 1;
};

void level_prompt(Daq& d, const Activation& a) {
  const Interp& r = d.interp;
  if (r.level > 0 && r.verbose)
    std::fprintf(r.current_output, "\n[%d;%s(%d)]: ", r.level, r.script_name, a.line_number);
}

// The level prompt, or at the keyboard the "DAQ> " prompt.
void prompt(Daq& d, const Activation& a) {
  Interp& r = d.interp;
  if (r.level > 0) {
    level_prompt(d, a);
    return;
  }
  // Ctrl-C ended what was running (a replay too): the prompt says so.
  if (d.platform.interrupted()) {
    r.replay_count = 0;
    std::fputs("\nInterrupted.\n", r.current_output);
    d.platform.clear_interrupt();
  }
  if (!r.plot_resume) {
    std::fputs("\nDAQ> ", r.current_output);
    if (r.current_output == d.console_out()) d.platform.console.prompt_written();
  }
  r.at_prompt = true;
}

void finish_command(Daq& d, const Activation& a) {
  skip_to_eol(d);
  prompt(d, a);
}

bool is_event_word(const char* w) {
  return std::strcmp(w, "$done") == 0 ||
         (std::strncmp(w, "$int", 4) == 0 && w[4] >= '0' && w[4] <= '5' && w[5] == '\0');
}
bool is_interrupt_word(const char* w) { return is_event_word(w) && w[1] == 'i'; }

void do_exit(Daq& d, Activation& a) {
  if (!exit_confirmed(d)) {  // the operator keeps the program and its counts
    finish_command(d, a);
    return;
  }
  intstate(d, 0);
  d.interp.exit_requested = true;
  a.running = false;
}

// Runs a script text as the next level.
void run_level(Daq& d, Activation& a, TextInput& script, const char* word) {
  Interp& r = d.interp;
  Input* saved_input = r.current_input;
  FILE* saved_output = r.current_output;
  char saved_name[sizeof r.script_name];
  std::memcpy(saved_name, r.script_name, sizeof saved_name);
  std::snprintf(r.script_name, sizeof r.script_name, "%s", word);

  forget_script(d.script, r.level + 1);
  const bool given_back = r.input_given_back;  // belongs to the caller's input
  r.input_given_back = false;
  r.level++;
  command_loop(d, &script, r.current_output);
  r.level--;
  r.input_given_back = given_back;
  forget_script(d.script, r.level + 1);  // its decoded lines go with the script

  std::memcpy(r.script_name, saved_name, sizeof saved_name);
  r.current_input = saved_input;
  r.current_output = saved_output;
  if (r.exit_requested) {
    a.running = false;
    return;
  }
  if (r.level > 0) {
    if (d.platform.interrupted()) {
      a.running = false;  // Ctrl-C: every level ends, back to the keyboard
      return;
    }
    if (r.verbose)
      std::fprintf(r.current_output, "> returning to [%d;%s(%d)]", r.level, r.script_name,
                   a.line_number);
    finish_command(d, a);
    return;
  }
  if (!r.plot_resume) {
    std::fputs("\n", r.current_output);
    prompt(d, a);
  }
  r.at_prompt = true;
}

// Reads the arguments of a script call into the slots of the next level.
void read_arguments(Daq& d) {
  Interp& r = d.interp;
  int next = r.level + 1;
  int count = 0;
  char arg[kTokenChars + 1];
  for (;;) {
    int kind = get_token(d, arg);
    if (kind == T_EOL || kind == T_EOF) break;
    if (count >= kVarSlots - 1) continue;  // only the first 19 are kept
    ++count;
    set_var(d.vars, next, count, (kind == T_NAME || kind == T_INTEGER || kind == T_FLOATING) ? arg : "", kind);
  }
  char text[16];
  std::snprintf(text, sizeof text, "%d", count);
  set_var(d.vars, next, 0, text, T_INTEGER);
}

void start_script(Daq& d, Activation& a, const char* word, const std::string& path, std::string text) {
  Interp& r = d.interp;
  if (r.level >= kMaxLevel) {
    std::fputs("\nERROR(Command): Recursion level exceeded(4).\n", r.current_output);
    finish_command(d, a);
    return;
  }
  if (r.level == 0) std::fprintf(r.current_output, "daq>(%s)", path.c_str());
  if (is_event_word(word)) {
    if (is_interrupt_word(word)) r.request_bits = 0;
    else r.run_done = false;
  } else {
    read_arguments(d);
  }
  TextInput script(std::move(text), path);
  run_level(d, a, script, word);
}

// Hands a word and the rest of its line to the shell.
void pass_to_shell(Daq& d, Activation& a, const char* word) {
  Interp& r = d.interp;
  std::string command = word;
  if (is_event_word(word)) {
    // An event word was not read from the input: the line there belongs to the operator and
    // is not taken as its remainder.
    command += "\n";
    if (is_interrupt_word(word)) r.request_bits = 0;
    else r.run_done = false;
  } else {
    read_raw_line(d);
    // The blank that ended the word is part of the remainder; one blank separates them.
    const char* rest = r.token;
    while (*rest == ' ' || *rest == '\t') ++rest;
    command += " ";
    command += rest;
  }
  if (!r.plot_resume) std::fprintf(r.current_output, "\nDOS> %s\n", command.c_str());
  run_shell(d.platform, command);
  // The line has been consumed by the raw read.
  r.last_kind = T_EOL;
  prompt(d, a);
}

void handle_token(Daq& d, Activation& a, int kind, bool from_input);

// The start of every dispatch: false when the word is done with.
bool begin_dispatch(Daq& d, Activation& a, const char* w, bool from_input) {
  Interp& r = d.interp;
  r.at_prompt = false;
  if (!r.replaying()) a.line_number++;
  if (!*w) {
    // An empty word (an empty quoted text, or NUL bytes) names nothing to run.
    finish_command(d, a);
    return false;
  }
  if (from_input && !r.run_done && r.last_word_array >= 0) {
    const ArrayDescriptor& arr = d.store.array_table[r.last_word_array];
    if (arr.type == kRump && std::strcmp(arr.name, w) == 0) {
      rump_parameters_command(d);
      finish_command(d, a);
      return false;
    }
  }
  return true;
}

void dispatch(Daq& d, Activation& a, const char* w, bool from_input) {
  Interp& r = d.interp;
  // "rcmd" takes the next token as the command; a chain of them is followed in a loop, so
  // no length of chain can exhaust the stack.
  for (;;) {
    if (!begin_dispatch(d, a, w, from_input)) return;
    if (!std::strcmp(w, "daqexit") || !std::strcmp(w, "exit") || !std::strcmp(w, "exitdaq")) {
      do_exit(d, a);
      return;
    }
    if (std::strcmp(w, "rcmd")) break;
    int kind = get_token(d, r.token);
    if (kind != T_NAME) {
      handle_token(d, a, kind, true);
      return;
    }
    w = r.token;
    from_input = true;
  }
  if (!std::strcmp(w, "*label")) {
    skip_to_eol(d);
    if (r.level == 0) r.at_prompt = true;
    return;
  }
  auto it = r.commands.find(w);
  if (it != r.commands.end() && !(it->second->idle_only && d.acq.acquiring)) {
    const Command* c = it->second;
    int result = c->fn(d);
    if (c->kept) r.retcode = static_cast<int16_t>(result);
    finish_command(d, a);
    return;
  }
  if (d.acq.acquiring) {
    std::fputs("\nERROR(command): Acquisition in progress.", r.current_output);
    skip_to_eol(d);
    if (r.level == 0) r.at_prompt = true;
    return;
  }
  std::string word = w;  // the token buffer is reused by what follows
  std::string path, text;
  HostPath clash;
  if (find_script(word, path, text, &clash)) {
    start_script(d, a, word.c_str(), path, std::move(text));
  } else if (!clash.ok()) {
    // A failed command as any other: the clash is named, the prompt follows.
    report_clash(r.current_output, "command", clash);
    finish_command(d, a);
  } else {
    pass_to_shell(d, a, word.c_str());
  }
}

void report_number(Daq& d, int kind) {
  Interp& r = d.interp;
  if (!r.verbose) return;
  std::fputs("DEBUG(command) input symbol recognized as", r.current_output);
  if (kind == T_INTEGER) {
    std::fputs(" type INTEGER...\n", r.current_output);
    std::fprintf(r.current_output, " string '%s' value %ld\n", r.token,
                 static_cast<long>(token_integer(r.token)));
  } else {
    std::fputs(" type FLOATING...\n", r.current_output);
    std::fprintf(r.current_output, " string '%s' value %f\n", r.token, token_floating(r.token));
  }
}

void end_of_line(Daq& d, Activation& a) {
  Interp& r = d.interp;
  a.line_number++;
  if (r.goto_line > 0) {
    a.line_number = r.goto_line;
    r.goto_line = 0;
  }
  prompt(d, a);
}

void end_of_input(Daq& d, Activation& a) {
  Interp& r = d.interp;
  r.at_prompt = true;
  if (r.level == 0) {
    // A terminal that went away ends the session as its hang-up does, at this poll.
    d.platform.poll_now();
    // A pipe or file that has ended can give nothing more: the session ends as after "exit".
    if (d.platform.console.at_end() && r.current_input == &d.platform.console) do_exit(d, a);
    return;
  }
  if (r.verbose) std::fputs("\n EOF---", r.current_output);
  a.running = false;
}

void handle_token(Daq& d, Activation& a, int kind, bool from_input) {
  Interp& r = d.interp;
  switch (kind) {
    case T_NAME: dispatch(d, a, r.token, from_input); return;
    case T_EOL: end_of_line(d, a); return;
    case T_EOF: end_of_input(d, a); return;
    case T_INTEGER:
    case T_FLOATING: report_number(d, kind); break;
    default: std::fputs(" Special T_SYMBOL\n", r.current_output); break;
  }
  if (r.level == 0) r.at_prompt = true;
}

// Ctrl-C while something ran: a script level ends (and so each level in turn, back to the
// keyboard), a replay stops. "Interrupted." comes with the next prompt at the keyboard.
// True when this level ends.
bool end_interrupted(Daq& d, Activation& a) {
  Interp& r = d.interp;
  r.replay_count = 0;
  if (r.level > 0) a.running = false;
  return !a.running;
}

bool idle_wait_holds(Daq& d) {
  Interp& r = d.interp;
  if (r.level != 0 || r.replaying() || !r.at_prompt || r.plot_resume || r.run_done) return false;
  if (!r.mask && sample_request_bits(d) != 0) return false;
  return !d.platform.console.line_waiting();
}

// The event word due now, or nullptr.
const char* pending_event_word(Daq& d, char* word) {
  Interp& r = d.interp;
  if (r.mask) return nullptr;
  if (r.run_done) return "$done";
  r.request_bits = sample_request_bits(d);
  if (r.request_bits == 0) return nullptr;
  int line = 0;
  for (int bit = 0; bit < 6; ++bit)
    if (r.request_bits & (1u << bit)) line = bit;
  std::snprintf(word, 8, "$int%c", static_cast<char>('0' + line));
  return word;
}

}  // namespace

int command_loop(Daq& d, Input* input, FILE* output) {
  Interp& r = d.interp;
  r.current_input = input;
  r.current_output = output;
  Activation a;
  int* outer_line = r.line_number;
  r.line_number = &a.line_number;

  std::string ipl_text;
  if (!r.ipl_done) {
    r.ipl_done = true;
    HostPath ipl = find_host_path("$ipl.daq");
    if (!ipl.ok()) report_clash(r.current_output, "command", ipl);
    if (ipl.ok() && TextInput::load(ipl.path, ipl_text)) {
      std::fprintf(r.current_output, "daq>(%s)", "$ipl.daq");
      TextInput script(std::move(ipl_text), ipl.path);
      run_level(d, a, script, "");
    } else {
      level_prompt(d, a);
    }
  } else {
    level_prompt(d, a);
  }

  while (a.running && !r.exit_requested) {
    while (idle_wait_holds(d)) {
      idle_poll(d);
      if (d.platform.interrupted()) {
        // Ctrl-C at the prompt: the typed line is dropped (the console has done so) and the
        // prompt comes again, as in a shell.
        d.platform.clear_interrupt();
        prompt(d, a);
        continue;
      }
      d.platform.console.wait_input(10);
    }
    if (d.platform.interrupted() && end_interrupted(d, a)) continue;
    char event[8];
    if (const char* w = pending_event_word(d, event)) {
      intstate(d, 0);
      r.mask = true;
      std::snprintf(r.token, sizeof r.token, "%s", w);
      dispatch(d, a, r.token, false);
      continue;
    }
    if (r.plot_resume && r.level == 0) {
      if (auto it = r.commands.find("plot"); it != r.commands.end()) it->second->fn(d);
      else r.plot_resume = false;
      end_of_line(d, a);
      continue;
    }
    int kind;
    if (!run_compiled_lines(d, a.line_number, kind)) kind = get_token(d, r.token);
    handle_token(d, a, kind, true);
  }
  r.line_number = outer_line;
  return 0;
}

void write_banner(Daq& d) {
  FILE* out = d.console_out();
  std::fputs("\n\n************************************", out);
  std::fputs("\n* TQ Data AcQuisition System (DAQ) *", out);
  std::fputs("\n************************************\n\n", out);
  std::fputs("Replay functions removed.\n\n", out);
  std::fputs("Build date => February 4, 2000 \n", out);
  std::fputs("Build time => 15:30 EDT. \n\nDAQ> ", out);
  d.platform.console.prompt_written();
}

}  // namespace daq
