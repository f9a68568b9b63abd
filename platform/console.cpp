#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <readline/history.h>
#include <readline/readline.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/signals.h"

namespace daq {

struct Console::Saved {
  struct termios cooked;
};

namespace {
// Readline calls back without a context: these lead to the line of the console being edited
// (only one console owns the terminal at a time).
std::string* g_readline_line = nullptr;
bool* g_readline_done = nullptr;
bool g_readline_ctrl_d = false;  // the line was ended by Ctrl-D on an empty line
bool* g_terminal_gone = nullptr;

void on_readline_line(char* line) {
  if (g_readline_line) {
    g_readline_line->assign(line ? line : "");
    if (line && *line) add_history(line);
  }
  g_readline_ctrl_d = !line;
  std::free(line);
  if (g_readline_done) *g_readline_done = true;
  rl_callback_handler_remove();
}

// Readline's reads of the terminal. A terminal that went away (a read error such as EIO, or
// an end of file) is noted, so that it ends the input instead of giving empty lines for ever.
int read_terminal_char(FILE*) {
  for (;;) {
    unsigned char c;
    ssize_t n = ::read(0, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return EOF;
    if (g_terminal_gone) *g_terminal_gone = true;
    return EOF;
  }
}
}  // namespace

Console::Console(Platform& platform) : platform_(platform) {
  cookie_io_functions_t io = {nullptr, &Console::write_cookie, nullptr, nullptr};
  out_ = fopencookie(this, "w", io);
  setvbuf(out_, nullptr, _IOFBF, 1 << 16);
}

Console::~Console() {
  if (out_) std::fclose(out_);
  out_ = nullptr;
  restore();
  if (readline_out_) {
    if (rl_outstream == readline_out_) rl_outstream = nullptr;
    std::fclose(readline_out_);
  }
  delete saved_;
}

void Console::restore() {
  // What the terminal or pipe has not taken yet gets a moment to go out, never a hang.
  if (out_) std::fflush(out_);
  drain_output(200, false);
  if (err_) {
    for (int i = 0; i < 200 && err_writer_.pump(); ++i) {
      struct pollfd pfd = {err_writer_.fd(), POLLOUT, 0};
      ::poll(&pfd, 1, 1);
    }
    if (stderr == err_) stderr = saved_stderr_;
    std::fclose(err_);
    err_ = nullptr;
  }
  stop_readline();
  leave_raw();
  if (terminal_ && saved_) tcsetattr(0, TCSANOW, &saved_->cooked);
  if (history_loaded_ && !history_path_.empty()) write_history(history_path_.c_str());
  history_loaded_ = false;
}

void Console::open_stdin() {
  from_text_ = false;
  terminal_ = isatty(0) && isatty(1);
  if (terminal_) {
    saved_ = new Saved;
    tcgetattr(0, &saved_->cooked);
    const char* home = std::getenv("HOME");
    if (home && *home) {
      history_path_ = std::string(home) + "/.daq_history";
      using_history();
      read_history(history_path_.c_str());
      stifle_history(1000);
      history_loaded_ = true;
    }
    rl_catch_signals = 0;
    rl_getc_function = read_terminal_char;
    // Readline's echo and redisplay go through the same writer as everything else.
    cookie_io_functions_t io = {nullptr, &Console::readline_cookie, nullptr, nullptr};
    readline_out_ = fopencookie(this, "w", io);
    if (readline_out_) {
      setvbuf(readline_out_, nullptr, _IOFBF, 1 << 12);
      rl_outstream = readline_out_;
    }
  }
  if (const char* keys = std::getenv("DAQ_KEYS"); keys && *keys) {
    std::string why;
    if (!keys_ahead_.open(keys, why))
      std::fprintf(stderr, "daq: DAQ_KEYS: %s: %s; the displays take no keys from it\n", keys, why.c_str());
  }
  writer_.open(1);
  struct stat st;
  if (!err_ && fstat(2, &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
    err_writer_.open(2);
    cookie_io_functions_t io = {nullptr, &Console::err_cookie, nullptr, nullptr};
    if (err_writer_.never_blocks() && (err_ = fopencookie(this, "w", io))) {
      std::setvbuf(err_, nullptr, _IONBF, 0);
      std::fflush(stderr);
      saved_stderr_ = stderr;
      stderr = err_;
    }
  }
}

long Console::err_cookie(void* self, const char* data, size_t n) {
  static_cast<Console*>(self)->err_writer_.write(data, n);
  return static_cast<long>(n);
}

void Console::open_text(std::string text) {
  from_text_ = true;
  terminal_ = false;
  buf_ = std::move(text);
  begin_ = cur_ = buf_.data();
  end_ = buf_.data() + buf_.size();
  eof_ = true;
}

long Console::write_cookie(void* self, const char* data, size_t n) {
  auto* c = static_cast<Console*>(self);
  c->write_raw(data, n);
  return static_cast<long>(n);
}

// Readline's echo: a terminal gone shows in its reads (the end of the input, or a hang-up),
// not here.
long Console::readline_cookie(void* self, const char* data, size_t n) {
  auto* c = static_cast<Console*>(self);
  if (!c->output_failed_) c->writer_.write(data, n);
  return static_cast<long>(n);
}

void Console::write_raw(const char* data, size_t n) {
  if (n == 0) return;
  // Output under the line being typed begins on a line of its own; the prompt and the line
  // come again below it before the next key is taken (show_line_again).
  if (readline_active_ && !line_done_ && !output_under_line_) {
    output_under_line_ = true;
    if (data[0] != '\n') write_raw("\n", 1);
  }
  written_ += n;
  const char* nl = static_cast<const char*>(memrchr(data, '\n', n));
  if (nl) {
    tail_.assign(nl + 1, data + n);
  } else {
    tail_.append(data, n);
    if (tail_.size() > 256) tail_.erase(0, tail_.size() - 256);
  }
  // The text screen the display window shows follows everything written.
  platform_.video.text.write(data, n);
  if (from_text_) {
    captured_.append(data, n);
    return;
  }
  if (readline_out_) std::fflush(readline_out_);  // readline's own output first
  write_out(data, n);
}

void Console::write_out(const char* data, size_t n) {
  if (output_failed_) return;
  writer_.write(data, n);
  if (writer_.failed()) {
    // Output closed or failing (the reader of a pipe gone, a terminal hung up): nothing
    // more can be shown, and the session ends as on a hang-up.
    output_failed_ = true;
    note_ending_signal(SIGHUP);
  }
}

void Console::pump_output() {
  if (err_ && err_writer_.pending()) err_writer_.pump();
  if (from_text_ || output_failed_ || writer_.pending() == 0) return;
  writer_.pump();
  if (writer_.failed()) {
    output_failed_ = true;
    note_ending_signal(SIGHUP);
  }
}

bool Console::drain_output(double limit_ms, bool polling) {
  if (from_text_) return true;
  if (out_) std::fflush(out_);
  if (readline_out_) std::fflush(readline_out_);
  const double end = platform_.clock.seconds() + limit_ms / 1000.0;
  for (;;) {
    pump_output();
    if (output_failed_) return false;
    if (writer_.pending() == 0) return true;
    if (limit_ms >= 0 && platform_.clock.seconds() >= end) return false;
    if (polling) {
      if (platform_.interrupted() || platform_.ending_signal()) return false;
      platform_.poll_now();
    }
    struct pollfd pfd = {writer_.fd(), POLLOUT, 0};
    ::poll(&pfd, 1, 1);
  }
}

void Console::prompt_written() {
  if (!terminal_) return;
  std::fflush(out_);
  prompt_mark_ = written_;
  prompt_text_ = tail_;
  prompt_pending_ = true;
}

// The prompt line editing starts with. Where the command loop's prompt is the last thing
// written, that; at the command prompt after other output (output after the prompt, or an
// error that writes no prompt), the line is edited on a line of its own, after the prompt
// written again or with none. A command's own question is the prompt of its answer.
std::string Console::readline_prompt() {
  std::fflush(out_);
  if (!at_command_prompt_ || !at_command_prompt_()) return tail_;
  if (prompt_pending_ && written_ == prompt_mark_) return tail_;
  if (!tail_.empty()) write_raw("\n", 1);
  if (!prompt_pending_) return "";
  write_raw(prompt_text_.data(), prompt_text_.size());
  prompt_mark_ = written_;
  return prompt_text_;
}

// Output came while a line was being typed: the prompt and the line typed so far are shown
// again below it, the cursor where it was in the line.
void Console::show_line_again() {
  std::fflush(out_);
  std::string prompt = readline_text_prompt_;
  const bool command = at_command_prompt_ && at_command_prompt_();
  if (command && prompt_pending_ && written_ == prompt_mark_) {
    prompt = tail_;  // the output ended with a new command prompt: it leads the line
  } else {
    if (!tail_.empty()) write_raw("\n", 1);
    if (command && prompt_pending_) prompt = prompt_text_;
    write_raw(prompt.data(), prompt.size());
    if (command) prompt_mark_ = written_;
  }
  output_under_line_ = false;
  readline_text_prompt_ = prompt;
  rl_set_prompt(prompt.c_str());
  rl_on_new_line_with_prompt();
  rl_redisplay();
  std::fflush(readline_out_);
}

// Keeps the last character read (for unget) and appends new bytes after the unread ones.
void Console::append(const char* data, size_t n) {
  size_t keep_from = cur_ > begin_ ? static_cast<size_t>(cur_ - begin_) - 1 : 0;
  size_t unread = static_cast<size_t>(end_ - begin_);
  std::string next;
  next.reserve(unread - keep_from + n);
  next.append(buf_.data() + keep_from, unread - keep_from);
  size_t cur_at = static_cast<size_t>(cur_ - begin_) - keep_from;
  next.append(data, n);
  buf_.swap(next);
  begin_ = buf_.data();
  cur_ = begin_ + cur_at;
  end_ = begin_ + buf_.size();
}

bool Console::fill_from_fd(bool wait) {
  if (eof_) return false;
  std::fflush(out_);
  for (;;) {
    if (!wait) {
      struct pollfd pfd = {0, POLLIN, 0};
      if (::poll(&pfd, 1, 0) <= 0) return false;
    } else {
      while (!platform_.wait_fd(0, 100)) {
        if (platform_.interrupted()) return false;
      }
    }
    char chunk[1 << 16];
    ssize_t n = ::read(0, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      eof_ = true;  // end of the pipe or file, or a terminal that went away
      if (terminal_) note_terminal_gone();
      std::string rest;
      dos_.finish(rest);
      if (rest.empty()) return false;
      append(rest.data(), rest.size());
      return true;
    }
    if (terminal_) {
      append(chunk, static_cast<size_t>(n));
      return true;
    }
    // Piped input is DOS text: CR-LF line ends, and a Ctrl-Z is the end of the input.
    std::string text;
    if (dos_.feed(chunk, static_cast<size_t>(n), text)) eof_ = true;
    if (!text.empty()) {
      append(text.data(), text.size());
      return true;
    }
    if (eof_) return false;
    // Only a carriage return came: whether a line feed follows is still to be seen.
  }
}

void Console::enter_raw() {
  if (!terminal_ || raw_) return;
  struct termios t = saved_->cooked;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(0, TCSANOW, &t);
  raw_ = true;
}

void Console::leave_raw() {
  if (!raw_) return;
  tcsetattr(0, TCSANOW, &saved_->cooked);
  raw_ = false;
}

void Console::start_readline() {
  if (readline_active_) return;
  leave_raw();
  readline_text_prompt_ = readline_prompt();
  std::fflush(out_);
  readline_text_.clear();
  line_done_ = false;
  output_under_line_ = false;
  g_readline_line = &readline_text_;
  g_readline_done = &line_done_;
  g_terminal_gone = &terminal_gone_;
  // The prompt is already on the screen; readline needs its text to redraw the line.
  rl_already_prompted = 1;
  install_completion();
  rl_callback_handler_install(readline_text_prompt_.c_str(), on_readline_line);
  if (readline_out_) std::fflush(readline_out_);
  readline_active_ = true;
}

void Console::stop_readline() {
  if (!readline_active_) return;
  if (!line_done_) rl_callback_handler_remove();
  readline_active_ = false;
  if (readline_out_) std::fflush(readline_out_);
}

// Ctrl-C while a line is typed: the line is dropped, as a shell drops it. The command loop
// writes the prompt again, or ends what was waiting for the line.
void Console::drop_typed_line() {
  if (!readline_active_) return;
  rl_replace_line("", 0);
  rl_free_line_state();
  rl_callback_sigcleanup();
  stop_readline();
  if (readline_out_) std::fflush(readline_out_);
}

// Feeds typed characters to readline; true once a whole line has been added to the buffer.
// False without one when Ctrl-C came (the line typed so far is dropped) or the terminal went
// away (the input has ended).
bool Console::fill_line_from_readline(bool wait) {
  start_readline();
  for (;;) {
    if (platform_.interrupted()) {
      drop_typed_line();
      return false;
    }
    if (output_under_line_) show_line_again();
    struct pollfd pfd = {0, POLLIN, 0};
    bool ready = ::poll(&pfd, 1, 0) > 0;
    if (!ready) {
      if (!wait) return false;
      platform_.wait_fd(0, 100);
      continue;
    }
    if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL) && !(pfd.revents & POLLIN)) {
      stop_readline();
      eof_ = true;
      note_terminal_gone();
      return false;
    }
    terminal_gone_ = false;
    rl_callback_read_char();
    if (readline_out_) std::fflush(readline_out_);
    if (terminal_gone_) {
      stop_readline();
      eof_ = true;
      note_terminal_gone();
      return false;
    }
    if (line_done_) {
      std::string text = (g_readline_ctrl_d ? ctrl_d_line() : *g_readline_line) + "\n";
      readline_active_ = false;
      prompt_pending_ = false;
      tail_.clear();
      append(text.data(), text.size());
      return true;
    }
  }
}

bool Console::refill() {
  if (from_text_) return false;
  if (terminal_) return fill_line_from_readline(true);
  return fill_from_fd(true);
}

bool Console::line_waiting() {
  if (cur_ < end_ || eof_) return true;
  if (from_text_) return true;
  if (terminal_) return fill_line_from_readline(false);
  return fill_from_fd(false) || eof_;
}

void Console::wait_input(double timeout_ms) {
  if (from_text_ || eof_ || cur_ < end_) {
    platform_.poll_now();
    return;
  }
  std::fflush(out_);
  platform_.wait_fd(0, timeout_ms);
}

bool Console::key_waiting() {
  if (display_keys_ && keys_ahead_.key_waiting()) return true;
  if (!pushed_keys_.empty()) return true;
  if (!input_gives_keys()) return false;
  if (cur_ < end_) return true;
  if (from_text_ || eof_) return false;
  if (terminal_) {
    stop_readline();
    enter_raw();
  }
  return fill_from_fd(false);
}

namespace {
// How long a terminal may take to send the rest of an escape sequence.
constexpr double kEscapeRestMs = 50;
}  // namespace

// One key from the bytes read. An escape sequence may arrive in pieces: at a terminal its rest
// is waited for as long as a terminal takes to send it (an Esc alone is then the Esc key); from
// a pipe or file the rest is waited for until it comes or the input ends.
int Console::take_key_from_buffer() {
  if (static_cast<unsigned char>(*cur_) != 27) return bios_key_for_byte(static_cast<unsigned char>(*cur_++));
  const double give_up = platform_.clock.seconds() + kEscapeRestMs / 1000.0;
  bool more_may_come = !eof_;
  for (;;) {
    size_t used = 0;
    int code = bios_key_for_escape(reinterpret_cast<const unsigned char*>(cur_), static_cast<size_t>(end_ - cur_),
                                   used, more_may_come);
    if (used > 0) {
      cur_ += used;
      return code;
    }
    if (terminal_) {
      double left_ms = (give_up - platform_.clock.seconds()) * 1000.0;
      more_may_come = left_ms > 0 && platform_.wait_fd(0, left_ms) && fill_from_fd(false);
    } else {
      more_may_come = fill_from_fd(true);
    }
  }
}

int Console::read_key() {
  if (display_keys_ && keys_ahead_.key_waiting()) return keys_ahead_.read_key();
  if (!pushed_keys_.empty()) {
    int code = pushed_keys_.front();
    pushed_keys_.pop_front();
    return code;
  }
  if (!input_gives_keys()) return -1;
  while (cur_ >= end_) {
    if (from_text_ || eof_ || platform_.interrupted()) return -1;
    if (terminal_) {
      stop_readline();
      enter_raw();
    }
    std::fflush(out_);
    if (!fill_from_fd(true) && eof_) return -1;
  }
  return take_key_from_buffer();
}

bool Console::read_line(std::string& line) {
  line.clear();
  for (;;) {
    if (cur_ >= end_ && !refill()) return !line.empty();
    char c = *cur_++;
    if (c == '\n') return true;
    line.push_back(c);
  }
}

// ---- completion, Ctrl-D, the terminal's size ----

namespace {
const Console::Completer* g_completer = nullptr;
std::vector<std::string> g_matches;
size_t g_next_match = 0;

char* next_match(const char*, int state) {
  if (state == 0) g_next_match = 0;
  if (g_next_match >= g_matches.size()) return nullptr;
  return strdup(g_matches[g_next_match++].c_str());
}

char** complete_word(const char* text, int start, int) {
  rl_attempted_completion_over = 1;  // the system's words only, never the host's file names
  if (!g_completer || !*g_completer) return nullptr;
  const std::string word = text;
  g_matches.clear();
  for (std::string& c : (*g_completer)(std::string(rl_line_buffer, static_cast<size_t>(start)), word))
    if (c.compare(0, word.size(), word) == 0) g_matches.push_back(std::move(c));
  std::sort(g_matches.begin(), g_matches.end());
  g_matches.erase(std::unique(g_matches.begin(), g_matches.end()), g_matches.end());
  if (g_matches.empty()) return nullptr;
  return rl_completion_matches(text, next_match);
}
}  // namespace

void Console::install_completion() {
  g_completer = &completer_;
  // Words end at blanks and at the characters that end a token.
  static char breaks[] = " \t\n\"&;|<>";
  rl_completer_word_break_characters = breaks;
  rl_attempted_completion_function = complete_word;
}

// Ctrl-D on an empty line at the command prompt is "exit" (shown as if typed); anywhere else
// (a command's own question) it is an empty line.
std::string Console::ctrl_d_line() {
  if (!at_command_prompt_ || !at_command_prompt_()) return "";
  write_raw("exit\n", 5);
  return "exit";
}

bool Console::terminal_size(int& columns, int& rows) const {
  if (!terminal_) return false;
  struct winsize w;
  if (ioctl(1, TIOCGWINSZ, &w) != 0 || w.ws_col == 0 || w.ws_row == 0) return false;
  columns = w.ws_col;
  rows = w.ws_row;
  return true;
}

}  // namespace daq
