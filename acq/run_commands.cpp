// Run control commands: a, s, loadint, runtime, cleartime, runfor, t0, flags.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "acq/acq.h"
#include "acq/acq_commands.h"
#include "acq/status.h"
#include "app/daq.h"

namespace daq {

int a_command(Daq& d) {
  // The start prompt reads the console: the rest of this line is not its answer.
  skip_to_eol(d);
  start_operator_run(d);
  return 0;
}

int s_command(Daq& d) {
  intstate(d, 0);
  uint64_t lost = 0;
  for (uint64_t n : d.acq.words_not_recorded) lost += n;
  if (lost)
    std::fprintf(d.out(), "\n%lu event words not recorded: event buffer full.\n", static_cast<unsigned long>(lost));
  skip_to_eol(d);
  return 0;
}

int loadint_command(Daq& d) { return intstate(d, 2); }

namespace {

// Formatted console input of one floating-point number, as "%lf" reads it: blanks and line
// ends are skipped, the number's characters taken, the first other character left in the
// input. False when no number comes (the input is left at the character that is not one).
bool scan_console_double(Daq& d, double& value) {
  Console& c = d.platform.console;
  int ch;
  do ch = c.get();
  while (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r');
  std::string text;
  auto numeric = [&](int x) {
    return std::isdigit(x) || x == '.' || x == '+' || x == '-' || x == 'e' || x == 'E';
  };
  while (ch >= 0 && numeric(ch) && text.size() < 64) {
    text.push_back(static_cast<char>(ch));
    ch = c.get();
  }
  if (ch >= 0) c.unget();
  if (text.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return false;
  value = v;
  return true;
}

int runtime_command(Daq& d) {
  std::fprintf(d.console_out(), "\nCurrent analyze preset time is %.0lf seconds.\n\nEnter new value. ",
               d.acq.analyze_preset);
  std::fflush(d.console_out());
  double v = 0;
  if (scan_console_double(d, v)) d.acq.analyze_preset = v;
  return 0;
}

int cleartime_command(Daq& d) {
  d.acq.run_time = 0;
  return 0;
}

// Reads an optional integer operand; true with its value, modulo 2^64, when one was given.
// Each setting keeps the low bits of it: its value modulo its own width.
bool integer_operand(Daq& d, uint64_t& value) {
  char buf[kTokenChars + 1];
  if (get_token(d, buf) != T_INTEGER) return false;
  value = token_bits(buf);
  return true;
}

int runfor_command(Daq& d) {
  uint64_t v;
  if (integer_operand(d, v)) d.acq.runfor = static_cast<uint32_t>(v);
  // A 32-bit long, as the setting is shown.
  std::fprintf(d.out(), "\nrunfor = %ld", static_cast<long>(static_cast<int32_t>(d.acq.runfor)));
  skip_to_eol(d);
  return 0;
}

int t0_command(Daq& d) {
  uint64_t v;
  if (integer_operand(d, v)) d.acq.t0 = static_cast<uint16_t>(v);
  std::fprintf(d.out(), "\nT0 = %u", d.acq.t0);
  skip_to_eol(d);
  return 0;
}

int flags_command(Daq& d) {
  uint64_t v;
  if (integer_operand(d, v)) d.acq.flags = static_cast<uint16_t>(v);
  std::fprintf(d.out(), "\nflags = %u", d.acq.flags);
  skip_to_eol(d);
  return 0;
}

}  // namespace

std::span<const Command> acq_commands() {
  static const Command table[] = {
      {"a", a_command, false},
      {"s", s_command, false},
      {"t0", t0_command, true},
      {"flags", flags_command, true},
      {"runfor", runfor_command, true},
      {"gate", gate_command, true},
      {"rgate", rgate_command, true},
      {"vector", vector_command, true},
      {"v", vector_command, true},
      {"runtime", runtime_command, true},
      {"cleartime", cleartime_command, true},
      {"loadint", loadint_command, true},
      {"evsort", evsort_command, true},
  };
  return table;
}

}  // namespace daq
