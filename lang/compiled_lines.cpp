// Script lines compiled once: decoding a line into steps, and running them.
#include "lang/compiled_lines.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/daq.h"
#include "lang/waits.h"
#include "lang/ops_common.h"

namespace daq {

namespace {

// Decoding ----------------------------------------------------------------------------------

// A token of a line's text, as far as decoding needs to know it.
struct RawToken {
  enum Type { kEnd, kComment, kAmpWord, kAmpNumber, kLiteral, kOther } type = kOther;
  uint32_t start = 0, end = 0;
  int kind = T_NAME;
  bool word = false;  // a literal the reader looks up in the array table
  std::string_view text;
};

// Longer tokens are left to the reader (its buffers may cut them).
constexpr size_t kLongestToken = 24;

bool plain_run(std::string_view run) {
  return !run.empty() && run.size() <= kLongestToken && run.find('\0') == std::string_view::npos;
}

// The run of non-delimiter characters from p.
std::string_view run_at(std::string_view line, size_t p) {
  size_t q = p;
  while (q < line.size() && !is_token_delimiter(static_cast<unsigned char>(line[q]))) ++q;
  return line.substr(p, q - p);
}

// The next token of line (the text up to its newline) from p; base is the line's offset.
RawToken lex(std::string_view line, size_t& p, uint32_t base) {
  RawToken t;
  while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
  t.start = base + static_cast<uint32_t>(p);
  if (p == line.size()) {
    t.type = RawToken::kEnd;
    return t;
  }
  const char c = line[p];
  if (c == ';') {
    t.type = RawToken::kComment;
    return t;
  }
  if (c == '&') {
    std::string_view run = run_at(line, p + 1);
    if (!plain_run(run) || run[0] == '"') return t;
    bool word;
    int kind = classify_token(run.data(), run.size(), word);
    if (kind == T_INTEGER) t.type = RawToken::kAmpNumber;
    else if (kind == T_NAME && word) t.type = RawToken::kAmpWord;
    else return t;
    t.text = run;
    p += 1 + run.size();
  } else if (c == '"') {
    // A quoted text held on its line, with no backslash: its characters as they stand.
    size_t close = line.find('"', p + 1);
    if (close == std::string_view::npos) return t;
    t.text = line.substr(p + 1, close - p - 1);
    if (t.text.size() > kLongestToken || t.text.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos)
      return t;
    t.type = RawToken::kLiteral;
    t.kind = T_NAME;
    p = close + 1;
  } else if (c == '<' || c == '>' || c == '|') {
    return t;
  } else {
    std::string_view run = run_at(line, p);
    if (!plain_run(run)) return t;
    t.type = RawToken::kLiteral;
    t.kind = classify_token(run.data(), run.size(), t.word);
    t.text = run;
    p += run.size();
  }
  t.end = base + static_cast<uint32_t>(p);
  return t;
}

// Decodes one line; false when it has no decoded form (the token reader reads all of it).
class LineDecoder {
 public:
  LineDecoder(Daq& d, std::string_view line, uint32_t base, uint32_t next_line)
      : d_(d), line_(line), base_(base), next_line_(next_line) {}

  bool decode(CodeLine& out) {
    out_ = &out;
    for (;;) {
      size_t before = p_;
      RawToken t = lex(line_, p_, base_);
      if (t.type == RawToken::kEnd || t.type == RawToken::kComment) return end_line();
      if (t.type != RawToken::kAmpWord) return rest_from(t.start);
      CodeStep step;
      step.start = t.start;
      word(t.text);
      Ending ending = decode_operation(t.text, step);
      if (ending == Ending::kNone) {
        p_ = before;
        return rest_from(step.start);
      }
      out.steps.push_back(std::move(step));
      if (ending == Ending::kJump) return true;
      if (ending == Ending::kLine) return end_line();
    }
  }

 private:
  enum class Ending { kNone, kGoOn, kLine, kJump };

  bool end_line() {
    out_->ends = true;
    out_->rest = next_line_;
    return true;
  }
  bool rest_from(uint32_t offset) {
    out_->ends = false;
    out_->rest = offset;
    return !out_->steps.empty();
  }
  void word(std::string_view w) { out_->words.emplace_back(w); }

  // A value operand: a literal or a numbered variable.
  bool value(CodeOperand& o) {
    RawToken t = lex(line_, p_, base_);
    last_end_ = t.end;
    if (t.type == RawToken::kAmpNumber) return variable(t, o);
    if (t.type != RawToken::kLiteral) return false;
    o.variable = false;
    o.kind = t.kind;
    o.text = std::string(t.text);
    if (t.word) word(t.text);
    return true;
  }
  bool variable(const RawToken& t, CodeOperand& o) {
    VarRef ref;
    std::string number(t.text);
    if (!numbered_slot(d_, number.c_str(), ref)) return false;  // its messages are the reader's
    o.variable = true;
    o.var = var_slot(d_.vars, ref);
    return true;
  }
  // "&" and a numbered variable, as a destination.
  bool destination(CodeOperand& o) {
    RawToken t = lex(line_, p_, base_);
    last_end_ = t.end;
    return t.type == RawToken::kAmpNumber && variable(t, o);
  }
  // Nothing but blanks or a comment up to the line's end.
  bool line_ends_here() {
    size_t p = p_;
    RawToken t = lex(line_, p, base_);
    return t.type == RawToken::kEnd || t.type == RawToken::kComment;
  }

  // The operation's table row says how it decodes.
  Ending decode_operation(std::string_view w, CodeStep& step) {
    const Op* op = d_.interp.ops.find_op(std::string(w).c_str());
    if (!op) return Ending::kNone;
    step.variant = op->variant;
    switch (op->compiles) {
      case Compiles::kInPlace: {
        step.op = StepOp::kInPlace;
        if (!value(step.a) || !destination(step.b)) return Ending::kNone;
        // A literal of the wrong kind fails every time: the reader says so each time.
        if (!step.a.variable && !in_place_value_fits(static_cast<Arith>(step.variant), step.a.kind))
          return Ending::kNone;
        break;
      }
      case Compiles::kCompare:
      case Compiles::kTextCompare:
        step.op = op->compiles == Compiles::kCompare ? StepOp::kCompare : StepOp::kTextCompare;
        if (!value(step.a) || !value(step.b)) return Ending::kNone;
        break;
      case Compiles::kGtZero:
        step.op = StepOp::kGtZero;
        if (!value(step.a)) return Ending::kNone;
        break;
      case Compiles::kIf: {
        step.op = StepOp::kIf;
        CodeOperand relation;
        if (!value(step.a) || !value(relation) || relation.variable || relation.kind != T_NAME || !value(step.b))
          return Ending::kNone;
        step.word = relation.text;
        break;
      }
      case Compiles::kGoto: {
        step.op = StepOp::kGoto;
        CodeOperand label;
        if (!value(label) || label.variable || label.kind == T_INTEGER) return Ending::kNone;  // computed
        step.word = label.text;
        step.after = last_end_;
        return Ending::kJump;
      }
      case Compiles::kMove:
        step.op = StepOp::kMove;
        if (!value(step.a) || !destination(step.b) || !line_ends_here()) return Ending::kNone;
        step.after = last_end_;
        return Ending::kLine;
      case Compiles::kList:
        step.op = StepOp::kList;
        while (!line_ends_here()) {
          CodeOperand o;
          if (!value(o)) return Ending::kNone;
          step.list.push_back(std::move(o));
        }
        return Ending::kLine;
      case Compiles::kNo: return Ending::kNone;
    }
    step.after = last_end_;
    return Ending::kGoOn;
  }

  Daq& d_;
  std::string_view line_;
  uint32_t base_, next_line_;
  size_t p_ = 0;
  uint32_t last_end_ = 0;
  CodeLine* out_ = nullptr;
};

// Running -----------------------------------------------------------------------------------

inline ValueRef operand_value(Daq&, const CodeOperand& o) { return o.variable ? var_value_ref(o.var) : o.literal; }

// An operand's kind and numbers only: a variable's text is not needed, nor written.
inline ValueRef operand_number(Daq&, const CodeOperand& o) {
  if (!o.variable) return o.literal;
  const KeptNumber& k = var_numbers(o.var);
  return {"", *o.var.kind, true, k.int16, k.number};
}

// The literals' values, once the line is in its place: their texts do not move after it; and
// the steps in the shapes loops count with.
void parse_literals(CodeLine& line) {
  auto parse = [](CodeOperand& o) {
    if (o.variable) return;
    const char* t = o.text.c_str();
    o.literal = {t, o.kind, true, int16_value(t), leading_number(t)};
  };
  for (CodeStep& step : line.steps) {
    parse(step.a);
    parse(step.b);
    for (CodeOperand& o : step.list) parse(o);
    const auto op = static_cast<Arith>(step.variant);
    if (step.op == StepOp::kInPlace && (op == Arith::kAdd || op == Arith::kSub) && !step.a.variable) {
      step.op = StepOp::kAddLiteral;  // the literal is a number: decoding took no other
      step.delta = op == Arith::kAdd ? step.a.literal.int16 : -step.a.literal.int16;
    } else if (step.op == StepOp::kCompare && step.a.variable && !step.b.variable) {
      step.op = StepOp::kCompareWithLiteral;
    }
  }
}

// A value the reader would have read as the end of its line: the reader shows what follows.
bool ends_reading(const ValueRef& v) { return v.kind == T_EOL || v.kind == T_EOF; }

const char* spelling(const ValueRef& v) { return is_special_symbol(v.kind) ? symbol_spelling(v.kind) : v.text; }

int condition(Daq& d, TextInput& script, const CodeStep& step, bool holds) {
  if (holds) return kGoOn;
  script.seek(step.after);
  return skip_condition(d);
}

// The steps seldom taken, out of the way of the others.
[[gnu::noinline]] int move_step(Daq& d, const CodeStep& step) {
  const ValueRef v = operand_value(d, step.a);
  if (ends_reading(v)) return kTokenReader;
  char text[kOpTokenChars + 1];
  set_result(text, sizeof text, v.text);  // the value may be the destination's own text
  store_var(d, step.b.var.ref(), text, v.kind);
  return kGoOn;  // the line's end follows
}

[[gnu::noinline]] int list_step(Daq& d, const CodeStep& step) {
  for (const CodeOperand& o : step.list)
    if (ends_reading(operand_value(d, o))) return kTokenReader;
  FILE* out = d.out();
  const bool type = step.variant != 0;
  if (type) std::fputs("\n", out);
  for (const CodeOperand& o : step.list) {
    std::fputs(spelling(operand_value(d, o)), out);
    if (type) std::fputs(" ", out);
  }
  return kGoOn;  // the line's end follows
}

[[gnu::noinline]] int other_condition_step(Daq& d, TextInput& script, const CodeStep& step) {
  const ValueRef a = operand_value(d, step.a);
  if (ends_reading(a)) return kTokenReader;
  if (step.op == StepOp::kGtZero) {
    return condition(d, script, step, above_zero(a.text));
  }
  const ValueRef b = operand_value(d, step.b);
  if (ends_reading(b)) return kTokenReader;
  if (step.op == StepOp::kIf) return condition(d, script, step, if_holds(step.word.c_str(), a, b));
  return condition(d, script, step, texts_equal(a.text, b.text) == (step.variant != 0));
}

[[gnu::noinline]] int first_jump(Daq& d, TextInput& script, CodeStep& step) {
  // The first jump finds the label as the reader does (and reports it missing).
  int result = jump_to_label(d, script, step.word.c_str());
  if (result != kGoOn) return result;
  step.resolved = true;
  step.line_after = d.interp.goto_line;
  step.offset_after = static_cast<uint32_t>(script.offset());
  return kJumped;
}

int in_place_step(Daq& d, const CodeStep& step) {
  const auto op = static_cast<Arith>(step.variant);
  const bool text_op = op == Arith::kAddText || op == Arith::kAddChar;
  ValueRef v = text_op ? operand_value(d, step.a) : operand_number(d, step.a);
  char copy[16];
  if (text_op && step.a.variable) {
    set_result(copy, sizeof copy, v.text);  // the reader hands over a copy: it may be the destination
    v.text = copy;
  }
  if (!in_place_value_fits(op, v.kind)) return kTokenReader;  // the reader's message
  return compute_in_place<true>(d.vars, d, op, v, step.b.var) == InPlace::kDone ? kGoOn : kTokenReader;
}

inline int run_step(Daq& d, TextInput& script, CodeStep& step) {
  switch (step.op) {
    case StepOp::kAddLiteral: {
      const VarSlot dest = step.b.var;
      const int kind = *dest.kind;
      if (kind != T_INTEGER && kind != T_NAME) [[unlikely]]
        return in_place_step(d, step);
      keep_var_int(d.vars, dest, static_cast<int16_t>(var_numbers(dest).int16 + step.delta), kind);
      return kGoOn;
    }
    case StepOp::kCompareWithLiteral: {
      if (*step.a.var.kind == T_EOL || *step.a.var.kind == T_EOF) [[unlikely]]
        return kTokenReader;
      return condition(d, script, step, compares(static_cast<Compare>(step.variant), var_numbers(step.a.var).number, step.b.literal.number));
    }
    case StepOp::kInPlace: return in_place_step(d, step);
    case StepOp::kCompare: {
      const ValueRef a = operand_number(d, step.a), b = operand_number(d, step.b);
      if (ends_reading(a) || ends_reading(b)) return kTokenReader;
      return condition(d, script, step, compares(static_cast<Compare>(step.variant), a.as_number(), b.as_number()));
    }
    case StepOp::kGoto: {
      if (!step.resolved) [[unlikely]]
        return first_jump(d, script, step);
      // After Ctrl-C the token reader's &goto ends the script levels.
      if (d.platform.interrupted()) [[unlikely]]
        return kTokenReader;
      Interp& r = d.interp;
      r.replay_count = 0;
      r.goto_line = step.line_after;
      script.move_to(step.offset_after);  // found by a seek before: in the text, and backwards reading
      r.input_given_back = false;
      return kJumped;
    }
    case StepOp::kMove: return move_step(d, step);
    case StepOp::kList: return list_step(d, step);
    default: return other_condition_step(d, script, step);
  }
}

// Whether none of the line's words names an array now.
void check_words(const Store& store, CodeLine& line) {
  line.words_free = true;
  for (const std::string& w : line.words)
    if (find_array(store, w.c_str()) >= 0) line.words_free = false;
}

// Every line's words are checked again when arrays have been created or renamed since the
// last check (a deletion cannot make a word name an array).
inline void follow_table(const Store& store, CompiledScript& cs) {
  if (cs.table_count != store.array_count || cs.table_renames != store.renames) [[unlikely]] {
    cs.table_count = store.array_count;
    cs.table_renames = store.renames;
    for (auto& line : cs.lines) check_words(store, *line);
  }
}

// The decoded line that starts at offset, decoded on the first visit; nullptr when the offset
// is no line start or the line has no decoded form.
// Looks at an offset for the first time: a line start gets its decoded line, if it has one.
int32_t decode_at(Daq& d, CompiledScript& cs, const std::string& text, size_t offset) {
  if (offset > 0 && text[offset - 1] != '\n') return -1;
  size_t newline = text.find('\n', offset);
  if (newline == std::string::npos) return -1;
  auto line = std::make_unique<CodeLine>();
  line->start = static_cast<uint32_t>(offset);
  LineDecoder decoder(d, std::string_view(text).substr(offset, newline - offset), static_cast<uint32_t>(offset),
                      static_cast<uint32_t>(newline + 1));
  if (!decoder.decode(*line)) return -1;
  parse_literals(*line);
  check_words(d.store, *line);
  cs.lines.push_back(std::move(line));
  return static_cast<int32_t>(cs.lines.size());
}

inline CodeLine* line_at(Daq& d, CompiledScript& cs, const std::string& text, size_t offset) {
  if (offset >= text.size()) return nullptr;
  int32_t& entry = cs.line_at[offset];
  if (entry == 0) [[unlikely]]
    entry = decode_at(d, cs, text, offset);
  return entry > 0 ? cs.lines[static_cast<size_t>(entry) - 1].get() : nullptr;
}

inline CompiledScript& compiled_script(Daq& d, TextInput& script) {
  CompiledScript& cs = d.script.compiled[d.interp.level];
  const std::string& text = script.text();
  if (cs.input != &script || cs.text != text.data() || cs.size != text.size()) [[unlikely]] {
    cs = CompiledScript{};
    cs.input = &script;
    cs.text = text.data();
    cs.size = text.size();
    cs.line_at.assign(text.size() + 1, 0);
  }
  return cs;
}

}  // namespace

namespace {

// Runs decoded lines from the script's position, line being the decoded line there (or
// nullptr); the first read of it has polled. After a jump the next line runs in the same read,
// as the reader goes on reading. Given the command loop's line counter, a line's end is taken
// as the loop takes it, and the next line runs too; otherwise T_EOL is returned at the end of
// a line. T_EOF when the level ends, kTokenReader when the reader is to go on from the
// script's position.
int run_lines(Daq& d, TextInput& script, CompiledScript& cs, CodeLine* line, int* line_number) {
  Interp& r = d.interp;
  follow_table(d.store, cs);
  for (;;) {
    if (!line) return kTokenReader;
    if (r.event_buffer_full) [[unlikely]]
      idle_poll(d);
    // Anything a poll did that moved the reading (or made a word name an array) is the
    // reader's to follow.
    if (!script.at(line->start) || !line->words_free) return kTokenReader;
    d.script.decoded_lines_run++;
    if (!line->steps.empty()) r.last_word_array = -1;  // each step reads its operation word
    int result = kGoOn;
    CodeStep* last = nullptr;
    for (CodeStep& step : line->steps) {
      last = &step;
      result = run_step(d, script, step);
      if (result != kGoOn) break;
    }
    if (result == kJumped) {
      if (!last->target_known) {
        last->target = line_at(d, cs, script.text(), script.offset());
        last->target_known = true;
      }
      line = last->target;
      d.platform.poll();  // the next line's first read
      continue;
    }
    if (result == kTokenReader) {
      script.seek(last->start);
      return kTokenReader;
    }
    if (result == kGoOn) {
      if (!line->ends) {
        script.seek(line->rest);
        return kTokenReader;
      }
      script.move_to(line->rest);  // forwards, within the text
      if (!line->next_known) {
        line->next = line_at(d, cs, script.text(), line->rest);
        line->next_known = true;
      }
      line = line->next;
    } else if (result == T_EOL) {  // a condition that did not hold skipped its line (or block)
      line = line_at(d, cs, script.text(), script.offset());
    } else {
      return result;
    }
    if (!line_number) return T_EOL;
    // The command loop's end of a line (its prompt at a script level shows only with a
    // trace), and the next line's first read.
    r.last_kind = T_EOL;
    ++*line_number;
    if (r.goto_line > 0) {
      *line_number = r.goto_line;
      r.goto_line = 0;
    }
    d.platform.poll();
  }
}

bool level_compiles(const Interp& r) { return r.level > 0 && r.level < kVarLevels; }

}  // namespace

int read_compiled(Daq& d, TextInput& script, char*, size_t) {
  if (!level_compiles(d.interp)) return kTokenReader;
  CompiledScript& cs = compiled_script(d, script);
  int result = run_lines(d, script, cs, line_at(d, cs, script.text(), script.offset()), nullptr);
  if (d.vars.stale_count) write_stale_texts(d.vars);  // whatever comes next reads texts
  return result;
}

bool run_compiled_lines(Daq& d, int& line_number, int& kind) {
  Interp& r = d.interp;
  if (!d.script.compile_lines || !level_compiles(r) || !r.mask || r.verbose || r.symbol_mode ||
      r.replaying() || r.last_from_replay || r.token_depth != 0)
    return false;
  TextInput* script = r.current_input->text_input();
  if (!script || !script->rereading()) return false;
  CompiledScript& cs = compiled_script(d, *script);
  CodeLine* line = line_at(d, cs, script->text(), script->offset());
  if (!line) return false;
  d.platform.poll();  // as the read of the line's first token does
  int result = run_lines(d, *script, cs, line, &line_number);
  if (d.vars.stale_count) write_stale_texts(d.vars);  // whatever comes next reads texts
  if (result == kTokenReader) return false;
  r.last_kind = result;
  kind = result;
  return true;
}

}  // namespace daq
