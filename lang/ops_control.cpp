// Control flow of scripts: conditions with their skip over braced blocks, the jump to labels,
// the keyboard waits and tests, and the dispatch of event words.
#include <cmath>
#include <cstring>
#include <string_view>

#include "app/daq.h"
#include "lang/waits.h"
#include "lang/ops_common.h"

namespace daq {

namespace {

constexpr char kReservedCandidate[] = "wipedout-by-J.Ostrow";

// Skips the input's buffered characters as skip_condition reads them one by one; true when
// the skip has ended in them.
bool skip_buffered(Daq& d, int& depth) {
  Interp& r = d.interp;
  Input& in = *r.current_input;
  const char* begin = in.buffered_begin();
  const char* end = in.buffered_end();
  const char* p = begin;
  bool ended = false;
  for (; p < end; ++p) {
    if (*p == '{') ++depth;
    else if (*p == '}') --depth;
    else if (*p == '\n' && depth == 0) {
      ++p;
      ended = true;
      break;
    }
  }
  if (p == begin) return false;
  r.input_given_back = false;
  r.last_from_replay = false;
  consume_buffered(d, static_cast<size_t>(p - begin));
  return ended;
}

}  // namespace

// Braces are counted wherever they stand; a newline at depth 0 ends the skip.
int skip_condition(Daq& d) {
  int depth = 0;
  for (;;) {
    if (!d.interp.replaying() && skip_buffered(d, depth)) return T_EOL;
    int c = read_raw_char(d);
    if (c < 0) {
      std::fputs("\nError: (Token) { } not matched.", d.out());
      return T_EOL;
    }
    if (c == '{') ++depth;
    else if (c == '}') --depth;
    else if (c == '\n' && depth == 0) return T_EOL;
  }
}

namespace {

int outcome(Daq& d, bool holds) { return holds ? kGoOn : skip_condition(d); }

// Two numeric operands; false when the line ends first (nothing more is read then).
bool read_two(Daq& d, Operand& a, Operand& b) {
  if (read_operand(d, a), a.ended()) return false;
  if (read_operand(d, b), b.ended()) return false;
  return true;
}

template <Compare C>
int compare_op(Daq& d, char*, size_t) {
  Operand a, b;
  if (!read_two(d, a, b)) return a.ended() ? a.kind : b.kind;
  return outcome(d, compares(C, leading_number(a.text), leading_number(b.text)));
}

int ifgtzero_op(Daq& d, char*, size_t) {
  Operand a;
  if (read_operand(d, a), a.ended()) return a.kind;
  return outcome(d, above_zero(a.text));
}

int ifdef_op(Daq& d, char*, size_t) {
  Operand name;
  if (read_operand(d, name), name.ended()) return name.kind;
  return outcome(d, find_live_array(d, name.text) >= 0);
}

int ifndef_op(Daq& d, char*, size_t) {
  Operand name;
  if (read_operand(d, name), name.ended()) return name.kind;
  return outcome(d, find_live_array(d, name.text) < 0);
}

int fail(Daq& d, const char* message, const Operand& last) {
  std::fputs(message, d.out());
  return end_line(d, last);
}

int if_op(Daq& d, char*, size_t) {
  Operand a, op, b;
  if (read_operand(d, a), a.ended()) return fail(d, "\nERROR(Token): &if need first arguement.\n", a);
  if (read_operand(d, op), op.kind != T_NAME)
    return fail(d, "\nERROR(Token): &if needs condition. (format: .gt. or \">\")\n", op);
  if (read_operand(d, b), b.ended()) return fail(d, "\nERROR(Token): &if needs second arguement.\n", b);
  return outcome(d, if_holds(op.text, value_of(a), value_of(b)));
}

template <bool Equal>
int text_compare_op(Daq& d, char*, size_t) {
  const char* name = Equal ? "ifeq" : "ifneq";
  Operand a, b;
  if (read_operand(d, a), a.ended()) {
    std::fprintf(d.out(), "\nERROR(Token): &%s need first arguement.\n", name);
    return a.kind;
  }
  if (read_operand(d, b), b.ended()) {
    std::fprintf(d.out(), "\nERROR(Token): &%s needs second arguement.\n", name);
    return b.kind;
  }
  return outcome(d, texts_equal(a.text, b.text) == Equal);
}

// Keyboard.
int ifkbd_op(Daq& d, char*, size_t) {
  Console& c = d.platform.console;
  bool waiting = c.key_waiting();
  if (waiting) c.read_key();
  return outcome(d, waiting);
}

int ifnkbd_op(Daq& d, char*, size_t) { return outcome(d, !d.platform.console.key_waiting()); }

// Waits for a key through the idle poll; an input that has ended gives no key and no wait.
int wtkbd_op(Daq& d, char*, size_t) {
  console_key(d);
  return kGoOn;
}

int mask_op(Daq& d, char*, size_t) {
  d.interp.mask = true;
  return end_line(d, T_NAME);
}

int unmask_op(Daq& d, char*, size_t) {
  d.interp.mask = false;
  return end_line(d, T_NAME);
}

// The jump. A label is a line whose first token is a semicolon; the token after it is its
// name. The label lines of a script are found by one scan of its whole text with the token
// reader in symbol mode, and kept with the level; every later jump in the same text is a
// lookup. The line numbers and positions are those a scan from the start would leave.

void drop_raw_line(Daq& d) {
  for (int c = read_input_char(d); c >= 0 && c != '\n'; c = read_input_char(d)) {
  }
}

void scan_labels(Daq& d, TextInput& script, LabelIndex& index) {
  Interp& r = d.interp;
  const int saved_last_kind = r.last_kind;
  const int16_t saved_word_array = r.last_word_array, saved_rump_array = r.current_rump_array;
  const uint16_t saved_verbose = r.verbose;
  r.symbol_mode = true;
  r.verbose = 0;  // the scan is no part of the script's trace

  index.labels.clear();
  index.first.clear();
  char first[kOpTokenChars + 1];
  char candidate[kOpTokenChars + 1];
  std::strcpy(candidate, kReservedCandidate);
  int line = 1;
  script.seek(0);
  for (;;) {
    int kind = get_token(d, first);
    if (kind == T_EOF) break;
    if (kind == T_EOL) {
      ++line;
      continue;
    }
    if (kind != T_SEMI) {
      drop_raw_line(d);
      ++line;
      continue;
    }
    kind = get_token(d, candidate);
    if (kind == T_EOF) break;
    if (kind == T_EOL) {
      ++line;
      continue;
    }
    drop_raw_line(d);
    ++line;
    index.labels.push_back({candidate, static_cast<int16_t>(line + 1), script.offset()});
    index.first.emplace(candidate, index.labels.size() - 1);  // the first line of a candidate wins
  }
  index.line_at_end = static_cast<int16_t>(line);
  index.input = &script;
  index.text = script.text().data();
  index.size = script.text().size();
  index.valid = true;
  index.scans++;

  r.symbol_mode = false;
  r.verbose = saved_verbose;
  r.last_kind = saved_last_kind;
  r.last_word_array = saved_word_array;
  r.current_rump_array = saved_rump_array;
}

const LabelIndex& labels_of(Daq& d, TextInput& script) {
  LabelIndex& index = d.script.label_index[d.interp.level];
  bool same = index.valid && index.input == &script && index.text == script.text().data() &&
              index.size == script.text().size();
  if (!same) scan_labels(d, script, index);
  return index;
}

// The label: one token, or with a number n > 0 the n-th of the tokens that follow it.
bool read_label(Daq& d, Operand& label) {
  read_operand(d, label);
  if (label.kind != T_INTEGER) return true;
  int32_t n = token_integer(label.text);
  for (int32_t i = 0; i < n; ++i) {
    if (read_operand(d, label), label.ended()) {
      std::fputs("\nERROR(Token): &goto computed label < number of labels\n", d.console_out());
      return false;
    }
  }
  return true;
}

int goto_op(Daq& d, char*, size_t) {
  Interp& r = d.interp;
  // Every loop of a script jumps: after Ctrl-C the level ends here, however tight the loop.
  if (d.platform.interrupted() && r.level > 0) return T_EOF;
  Operand label;
  if (!read_label(d, label)) return label.kind;
  // The script whose labels are known is a TextInput already; any other input is checked.
  const LabelIndex& known = d.script.label_index[r.level];
  auto* script = known.valid && known.input == r.current_input ? static_cast<TextInput*>(r.current_input)
                                                               : dynamic_cast<TextInput*>(r.current_input);
  if (r.level == 0 || !script) {
    std::fprintf(d.out(), "\nERROR(Token): &goto %s: no jumps at the keyboard, only in a script.\n",
                 label.text);
    return end_line(d, label);
  }
  return jump_to_label(d, *script, label.text);
}

}  // namespace

// The operators of &if.
bool if_holds(const char* op_text, const ValueRef& a, const ValueRef& b) {
  std::string_view op = op_text;
  double x = a.as_number(), y = b.as_number();
  if (op == ".gt." || op == ">") return x > y;
  if (op == ".gteq." || op == ".eqgt." || op == ">=" || op == "=>") return x >= y;
  if (op == ".lt." || op == "<") return x < y;
  if (op == ".lteq." || op == ".eqlt." || op == "<=" || op == "=<") return x <= y;
  if (op == ".eq." || op == "=") return x == y;
  if (op == ".neq." || op == ".ne." || op == "!=") return x != y;
  if (op == ".eq$." || op == "==") return std::strcmp(a.text, b.text) == 0;
  if (op == ".neq$." || op == ".ne$." || op == "!==") return std::strcmp(a.text, b.text) != 0;
  return false;
}

int jump_to_label(Daq& d, TextInput& script, const char* label) {
  Interp& r = d.interp;
  r.replay_count = 0;  // a jump leaves the definition being replayed
  const LabelIndex& index = labels_of(d, script);
  if (const LabelLine* l = index.find(label)) {
    r.goto_line = l->line_after;
    script.seek(l->offset_after);
    r.input_given_back = false;  // reading goes on elsewhere
    return kGoOn;
  }
  r.goto_line = index.line_at_end;
  script.seek(script.text().size());
  std::fprintf(d.console_out(), "\nERROR(Token): &goto %s not found \n", label);
  return T_EOF;
}

std::span<const Op> control_ops() {
  auto compare = [](Compare c) { return static_cast<uint8_t>(c); };
  static const Op table[] = {
      {"goto", goto_op, Compiles::kGoto},
      {"ifgtzero", ifgtzero_op, Compiles::kGtZero},
      {"ifgt", compare_op<Compare::kGreater>, Compiles::kCompare, compare(Compare::kGreater)},
      {"ifgteq", compare_op<Compare::kGreaterEqual>, Compiles::kCompare, compare(Compare::kGreaterEqual)},
      {"iflt", compare_op<Compare::kLess>, Compiles::kCompare, compare(Compare::kLess)},
      {"iflteq", compare_op<Compare::kLessEqual>, Compiles::kCompare, compare(Compare::kLessEqual)},
      {"ifdef", ifdef_op},
      {"ifndef", ifndef_op},
      {"ifnotdef", ifndef_op},
      {"if", if_op, Compiles::kIf},
      {"ifeq", text_compare_op<true>, Compiles::kTextCompare, 1},
      {"ifneq", text_compare_op<false>, Compiles::kTextCompare, 0},
      {"unmask", unmask_op},
      {"mask", mask_op},
      {"wtkbd", wtkbd_op},
      {"ifnkbd", ifnkbd_op},
      {"ifkbd", ifkbd_op},
  };
  return table;
}

}  // namespace daq
