#pragma once
// The console owns standard input and standard output. The command reader (through the Input
// interface), the BIOS key service, the console line input and the number prompts all take
// from one buffer here, so nothing typed or piped is read twice or lost between them.
//
// On a terminal, lines are edited with GNU readline (callback interface, so the program keeps
// polling while the operator types) and a history is kept across runs; single keys are read
// raw and escape sequences become BIOS key codes. Otherwise bytes are taken as they come.
//
// Standard output is one buffered stream (out()); it is flushed before every wait for input
// and before a child process runs, so the order on screen and in a pipe is the program's. It
// goes out through a writer that never holds the program in write() (platform/console_writer.h):
// what a stopped terminal or a full pipe cannot take waits there while the poll points go on,
// and readline's own output (its echo and redisplay) goes the same way, after ours.
//
// Output that comes while a line is being typed (an event-file save at the idle poll, a
// $done script) is followed by the prompt and the line typed so far, shown again below it;
// at the command prompt a line is never edited behind output text taken for a prompt.
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/console_writer.h"
#include "platform/dos_text.h"
#include "platform/input.h"
#include "platform/key_file.h"

namespace daq {

class Platform;

class Console : public Input {
 public:
  explicit Console(Platform& platform);
  ~Console() override;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Take input from standard input (a terminal or not). The default.
  void open_stdin();
  // Take input from a text and capture all output in a string (tests).
  void open_text(std::string text);

  bool terminal() const { return terminal_; }
  FILE* out() const { return out_; }
  // Everything written so far, when output is captured.
  const std::string& captured() const { return captured_; }
  void clear_captured() { captured_.clear(); }
  // Text written since the last newline (the prompt readline must redraw).
  const std::string& line_tail() const { return tail_; }

  // The command loop's idle test at the keyboard level: true when the operator has typed (or
  // the pipe holds) something not yet read, or the input has ended. On a terminal this keeps
  // readline's line editing going.
  bool line_waiting();
  // BIOS keyboard service: is a key waiting (kbhit), and read one (scan code x 256 +
  // character), waiting through the platform. read_key gives -1 when the input has ended.
  bool key_waiting();
  int read_key();
  // A key already taken in (the key file's, pushed, or bytes in the buffer): the display's
  // test after every channel, a few instructions and no system call. key_waiting() brings
  // new bytes in.
  bool key_buffered() const {
    return (display_keys_ && keys_ahead_.buffered()) || !pushed_keys_.empty() || (input_gives_keys() && cur_ < end_);
  }
  // A key from another source than standard input (the key file during a display, the
  // window) waits.
  bool pushed_key_waiting() { return (display_keys_ && keys_ahead_.key_waiting()) || !pushed_keys_.empty(); }

  // While a display runs, its keys come from the key file (DAQ_KEYS) first, then the window,
  // then standard input: a terminal always, otherwise (standard input is then the command
  // input) only when input_keys says so, for a display that only a key can end.
  void set_display_keys(bool on, bool input_keys) {
    display_keys_ = on;
    input_keys_ = input_keys;
  }
  bool input_gives_keys() const { return !display_keys_ || terminal_ || input_keys_; }
  // The display's keys have ended: no key file or its end reached, no window key waiting,
  // standard input no terminal and either none of its keys or its end reached.
  bool display_keys_ended() const {
    return !terminal_ && keys_ahead_.ended() && pushed_keys_.empty() && (!input_gives_keys() || at_end());
  }
  bool has_key_file() const { return keys_ahead_.active(); }
  // Tests: the key file's keys from a text.
  void open_key_text(std::string keys) { keys_ahead_.open_text(std::move(keys)); }
  // Keys from another source (the display's window) join the BIOS key service here; they
  // are taken before anything typed at the terminal.
  void push_key(int code) { pushed_keys_.push_back(code); }

  // Console line input: one line without its newline; false when the input has ended first.
  bool read_line(std::string& line);
  // Waits until input may be there (or timeout_ms passed), polling the platform.
  void wait_input(double timeout_ms);

  // The input has reached its end (a pipe or file closed; never on a live terminal).
  bool at_end() const { return eof_ && cur_ >= end_; }

  // Write raw bytes to the terminal or the capture, bypassing out() buffering order (out() is
  // flushed first).
  void write_raw(const char* data, size_t n);

  // The command loop has just written its prompt ("DAQ> "): line editing takes it as the
  // prompt, and shows it again below output that comes while the line is typed.
  void prompt_written();

  // Standard output that could not be written yet: pump_output() writes what it takes now
  // (every poll does); output_over_bound() when so much waits that the foreground must wait
  // for it; drain_output() waits (polling, when polling is given) until all of it is out, or
  // limit_ms passed (negative: no limit), or Ctrl-C or an ending signal came. True when all
  // of it went out.
  void pump_output();
  bool output_over_bound() const { return writer_.over_bound(); }
  size_t output_pending() const { return writer_.pending(); }
  bool drain_output(double limit_ms, bool polling);

  // Tab completion at the terminal prompt: the completer is given the line before the word
  // being completed and the word, and answers the candidates (those that do not begin with
  // the word are left out).
  using Completer = std::function<std::vector<std::string>(const std::string& before, const std::string& word)>;
  void set_completer(Completer completer) { completer_ = std::move(completer); }
  // Whether the line being read is a command line at the prompt (where Ctrl-D is "exit").
  void set_prompt_test(std::function<bool()> test) { at_command_prompt_ = std::move(test); }
  // The terminal's columns and rows; false when standard output is not a terminal.
  bool terminal_size(int& columns, int& rows) const;

  // A write to standard output failed (its reader went away): nothing more is shown there.
  bool output_failed() const { return output_failed_; }

  // Gives the terminal back as it was found (line editing off, its own modes) and saves the
  // history. On every way out; the destructor does it too.
  void restore();

 protected:
  bool refill() override;

 private:
  friend struct ConsoleAccess;
  bool fill_from_fd(bool wait);
  bool fill_line_from_readline(bool wait);
  void drop_typed_line();
  void append(const char* data, size_t n);
  void enter_raw();
  void leave_raw();
  void start_readline();
  void stop_readline();
  int take_key_from_buffer();
  void install_completion();
  std::string ctrl_d_line();
  static long write_cookie(void* self, const char* data, size_t n);
  static long readline_cookie(void* self, const char* data, size_t n);
  void write_out(const char* data, size_t n);
  void show_line_again();
  std::string readline_prompt();

  Platform& platform_;
  FILE* out_ = nullptr;
  FILE* readline_out_ = nullptr;  // readline's output stream
  ConsoleWriter writer_;
  // Standard error on a terminal or pipe: the messages written to stderr go through a writer
  // of their own, which never blocks either; the C library's stderr is given back at the end.
  ConsoleWriter err_writer_;
  FILE* err_ = nullptr;
  FILE* saved_stderr_ = nullptr;
  static long err_cookie(void* self, const char* data, size_t n);
  bool terminal_ = false;
  bool from_text_ = false;
  bool eof_ = false;
  bool raw_ = false;
  bool readline_active_ = false;
  bool line_done_ = false;
  bool history_loaded_ = false;
  bool output_failed_ = false;
  bool terminal_gone_ = false;
  bool output_under_line_ = false;  // output came while the typed line was on the screen
  bool prompt_pending_ = false;     // a command prompt was written since the last line
  unsigned long long written_ = 0;  // bytes written through out() so far
  unsigned long long prompt_mark_ = 0;
  std::string prompt_text_;
  std::deque<int> pushed_keys_;
  KeyFile keys_ahead_;
  bool display_keys_ = false;
  bool input_keys_ = true;
  DosTextStream dos_;  // piped input, as DOS text
  std::string buf_;
  std::string tail_;
  std::string captured_;
  std::string history_path_;
  std::string readline_text_;
  std::string readline_text_prompt_;  // the prompt readline edits the line after
  Completer completer_;
  std::function<bool()> at_command_prompt_;
  struct Saved;
  Saved* saved_ = nullptr;
};

}  // namespace daq
