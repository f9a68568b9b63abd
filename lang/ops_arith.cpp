// Arithmetic and string operations on the text variables: conversion in place, copying, the
// postfix calculator &let, the in-place arithmetic, logic and appending, and the precision of
// floating-point results. A failed operation reports, ends its line and changes nothing.
#include <cmath>
#include <cstring>
#include <string_view>

#include "app/daq.h"
#include "lang/ops_common.h"

namespace daq {

namespace {

// Conversion in place: &int, &float, &string (their messages name the operation "fix").
enum class Fix { kInt, kFloat, kString };

// Converts one variable where it stands. Success and failure both leave through end_line, so
// anything after the destination on the line is dropped; this differs from the in-place
// arithmetic, which lets reading go on.
int fix(Daq& d, Fix mode) {
  Destination dest = read_destination(d);
  FILE* out = d.out();
  switch (dest.status) {
    case DestStatus::kNoAmpersand: std::fputs("\nERROR(Token): &fix needs &n for destination\n", out); break;
    case DestStatus::kUnknownName: std::fprintf(out, "\nERROR(Token): &fix undefined variable %s.", dest.token.text); break;
    case DestStatus::kOutOfRange: std::fprintf(out, "\nERROR(Token): &fix &%s variable range error.\n", dest.token.text); break;
    case DestStatus::kWrongKind: std::fprintf(out, "\nERROR(Token): &fix %s need variable.\n", token_spelling(dest.token)); break;
    case DestStatus::kOk: {
      char* text = var_text(d, dest.ref);
      char result[48];
      if (mode == Fix::kInt) {
        // The base follows the prefix: 0x10 gives 16, 010 gives 8, and 12.7 stops at the point and
        // gives 12. The cast keeps the low 16 bits, so 40000 is stored as -25536.
        format_int(result, sizeof result, static_cast<int16_t>(auto_base_value(text)));
        store_var(d, dest.ref, result, T_INTEGER);
      } else if (mode == Fix::kFloat) {
        // Six decimals are written whatever &precision says, so 2.5 becomes 2.500000.
        std::snprintf(result, sizeof result, "%f", leading_number(text));
        store_var(d, dest.ref, result, T_FLOATING);
      } else {
        // Only the kind changes; the characters stay, so an integer 12 becomes the text 12.
        d.vars.var_kind[dest.ref.level][dest.ref.slot] = T_NAME;
      }
    }
  }
  return end_line(d, dest.token);
}

// Messages of the in-place operations, which name the operation.
int destination_failed(Daq& d, const char* op, const Operand& v, const Destination& dest) {
  // The caller passes the value already read, because two of the messages repeat it beside the
  // destination.
  FILE* out = d.out();
  switch (dest.status) {
    case DestStatus::kNoAmpersand: std::fprintf(out, "\nERROR(Token): &%s needs &n for destination\n", op); break;
    case DestStatus::kWrongKind: std::fprintf(out, "\nERROR(Token): &%s %s destination variable error.\n", op, v.text); break;
    case DestStatus::kUnknownName: std::fprintf(out, "\nERROR(Token): &%s undefined variable %s.", op, dest.token.text); break;
    case DestStatus::kOutOfRange:
      std::fprintf(out, "\nERROR(Token): &%s %s &%s variable out of range.\n", op, v.text, dest.token.text);
      break;
    case DestStatus::kOk: break;
  }
  return end_line(d, dest.token);
}

// The operand handed in must be the last token read: end_line looks at its kind to see whether the
// line is already over. An earlier token would make it read on into the next line. A format with
// fewer than two %s ignores the spare arguments.
int refuse(Daq& d, const Operand& last, const char* fmt, const char* a = "", const char* b = "") {
  std::fprintf(d.out(), fmt, a, b);
  return end_line(d, last);
}

// The value is read and its kind checked before the destination is touched, so a refusal here
// changes no variable. Success returns kGoOn, which leaves the rest of the line to be read as
// usual.
int in_place(Daq& d, Arith op, const char* word) {
  Operand v;
  read_operand(d, v);
  if (!in_place_value_fits(op, v.kind))
    return refuse(d, v, logic(op) ? "\nERROR(Token): &%s %s not integer.\n" : "\nERROR(Token): &%s %s not numeric.\n",
                  word, token_spelling(v));
  Destination dest;
  // Reading a destination after the line has ended would take its tokens from the following line.
  if (v.ended()) return destination_failed(d, word, v, dest);  // the line ended before it
  dest = read_destination(d);
  if (dest.status != DestStatus::kOk) return destination_failed(d, word, v, dest);
  switch (compute_in_place(d.vars, d, op, value_of(v), var_slot(d.vars, dest.ref))) {
    case InPlace::kDone: return kGoOn;
    case InPlace::kIntegerOnly: return refuse(d, dest.token, "\nERROR(Token): &%s is integer only.\n", word);
    case InPlace::kDivisionByZero: return refuse(d, dest.token, "\nERROR(Token): &%s division by zero.\n", word);
    case InPlace::kOutOfRange: return refuse(d, dest.token, "\nERROR(Token): &%s result out of range.\n", word);
    case InPlace::kNotComputed: break;
  }
  return end_line(d, dest.token);  // a destination holding a symbol: nothing to compute
}

// &let: postfix evaluation on the value stack, then assignment of the top.
struct Evaluation {
  Daq& d;
  ScriptVars& v;
  StackEntry saved[kStackEntries];
  int saved_count;

  explicit Evaluation(Daq& daq) : d(daq), v(daq.vars), saved_count(daq.vars.nstack) {
    // The whole array is copied, not just the entries in use, because operators overwrite entries
    // that were there before this &let: with two values waiting, a lone + puts the sum over the
    // first.
    std::memcpy(saved, v.stack, sizeof saved);
  }
  // A failed evaluation leaves the stack as it was.
  int fail(const Operand& last, const char* fmt, const char* a = "", const char* b = "") {
    std::memcpy(v.stack, saved, sizeof saved);
    v.nstack = saved_count;
    std::fprintf(d.out(), fmt, a, b);
    return end_line(d, last);
  }
  // The caller must have checked the count: top needs at least one entry, below at least two.
  StackEntry& top() { return v.stack[v.nstack - 1]; }
  StackEntry& below() { return v.stack[v.nstack - 2]; }
  void write_top(const char* text, int kind) {
    set_result(top().text, sizeof top().text, text);
    top().kind = static_cast<int16_t>(kind);
  }
};

enum class Needs { kNone, kOne, kTwo, kUnknown };

// Gives the number of stack entries a word uses up. The words =, int, float and pop never get
// here, as the loop in let handles them first.
Needs function_needs(std::string_view w) {
  if (w == "+" || w == "-" || w == "*" || w == "/" || w == "**") return Needs::kTwo;
  if (w == "sqrt" || w == "sin" || w == "cos" || w == "tan" || w == "log" || w == "log10" ||
      w == "exp" || w == "pow10")
    return Needs::kOne;
  return Needs::kUnknown;
}

// Functions of one value take it from b, the top of the stack; a is then 0 and unused. The last
// line catches every remaining word, so a new function needs a line here as well as in
// function_needs. For pow10 the exponent loses its fraction: 2.9 gives 100.
double float_function(std::string_view w, double a, double b) {
  if (w == "+") return a + b;
  if (w == "-") return a - b;
  if (w == "*") return a * b;
  if (w == "/") return a / b;
  if (w == "**") return std::pow(a, b);
  if (w == "sqrt") return std::sqrt(b);
  if (w == "sin") return std::sin(b);
  if (w == "cos") return std::cos(b);
  if (w == "tan") return std::tan(b);
  if (w == "log") return std::log(b);
  if (w == "log10") return std::log10(b);
  if (w == "exp") return std::exp(b);
  return std::pow(10.0, std::trunc(b));  // pow10
}

// One operator or function word; kGoOn when evaluated, else the end of the failed line.
int apply_word(Evaluation& e, const Operand& o) {
  std::string_view w = o.text;
  Needs needs = function_needs(w);
  // This path does not go through fail: the stack is not put back, it only loses its top entry.
  if (needs == Needs::kUnknown) {
    std::fprintf(e.d.console_out(), "\nError &let function %s not known.", o.text);
    if (e.v.nstack > 0) e.v.nstack--;
    return end_line(e.d, o);
  }
  int required = needs == Needs::kTwo ? 2 : 1;
  if (e.v.nstack < required) return e.fail(o, "\nERROR(Token): &let %s needs more values on the stack.\n", o.text);
  char result[48];
  // The kind of the top entry alone picks integer arithmetic; the entry below is then read through
  // int16_value whatever its kind. With 3 and then 2.5 on the stack, + goes the floating way and
  // gives 5.5. The word ** and the functions other than sqrt are floating even for integers.
  bool integer_op = w == "+" || w == "-" || w == "*" || w == "/" || w == "sqrt";
  if (integer_op && e.top().kind == T_INTEGER) {
    int b = int16_value(e.top().text), value = 0;
    if (w == "sqrt") {
      if (b < 0) return e.fail(o, "\nERROR(Token): &let %s outside its domain.\n", o.text);
      // The root is cut to a whole number, so 10 gives 3, and the entry keeps its integer kind.
      value = static_cast<int>(std::sqrt(static_cast<double>(b)));
      format_int(result, sizeof result, value);
      set_result(e.top().text, sizeof e.top().text, result);
      return kGoOn;
    }
    int a = int16_value(e.below().text);
    if (w == "/" && b == 0) return e.fail(o, "\nERROR(Token): &let division by zero.\n");
    // The lower entry is the left operand: 7 2 - gives 5. Division drops the fraction towards
    // zero, so -7 2 / gives -3. Both operands are 16-bit values, so even their product fits in an
    // int.
    value = w == "+" ? a + b : w == "-" ? a - b : w == "*" ? a * b : a / b;
    // Both operands have been read by now, so the pop makes the lower entry the top one and the
    // result replaces it. The result wraps to 16 bits: 300 200 * is 60000 and is kept as -5536.
    e.v.nstack--;
    format_int(result, sizeof result, static_cast<int16_t>(value));
    set_result(e.top().text, sizeof e.top().text, result);
    return kGoOn;
  }
  float b = static_cast<float>(leading_number(e.top().text));
  float a = required == 2 ? static_cast<float>(leading_number(e.below().text)) : 0;
  // The divisor is tested after narrowing to float, so one too small for a float, such as 1e-50,
  // also counts as zero.
  if (w == "/" && b == 0) return e.fail(o, "\nERROR(Token): &let division by zero.\n");
  float value = static_cast<float>(float_function(w, a, b));
  // Catches what the library reports as infinity or not-a-number, such as the log of 0 or the
  // square root of -1.5, before it can become a variable's text.
  if (!std::isfinite(value)) return e.fail(o, "\nERROR(Token): &let %s outside its domain.\n", o.text);
  if (required == 2) e.v.nstack--;
  format_significant(result, sizeof result, value, e.d.script.precision);
  e.write_top(result, T_FLOATING);
  return kGoOn;
}

// The line holds the destination, then values and words in postfix order. The stack outlives the
// call, so a line can use values left by an earlier &let.
int let(Daq& d) {
  Destination dest;
  if (!read_ampersand(d, dest)) {
    if (dest.token.ended()) {
      // A bare &let discards the top value, which is how a script can drop one left over.
      if (d.vars.nstack > 0) d.vars.nstack--;
      return dest.token.kind;
    }
    std::fputs("\nERROR(Token): &let needs &n for destination\n", d.out());
    return end_line(d, dest.token);
  }
  Operand target;
  // The destination is only read here and is looked up after the evaluation, so an unknown name is
  // reported last and the stack is then restored.
  read_operand(d, target);
  if (target.ended()) {
    std::fputs("\nERROR(Token): &let \n", d.out());  // the destination is missing
    return target.kind;
  }
  Evaluation e(d);
  Operand o;
  for (;;) {
    read_operand(d, o);
    // The word pop ends the expression early; the rest of the line is dropped at the return.
    if (o.ended() || (o.kind == T_NAME && std::strcmp(o.text, "pop") == 0)) break;
    if (o.kind != T_NAME) {
      // The text "10" repeats kStackEntries and must change with it. Values left from earlier
      // lines count towards the limit.
      if (e.v.nstack >= kStackEntries) return e.fail(o, "\nERROR(Token): &let stack full (%s entries).\n", "10");
      StackEntry& s = e.v.stack[e.v.nstack++];
      set_result(s.text, sizeof s.text, o.text);
      // The kind goes in with the text, since apply_word later chooses integer or floating
      // arithmetic by it.
      s.kind = static_cast<int16_t>(o.kind);
      continue;
    }
    std::string_view w = o.text;
    // The equals sign is decoration: &let &3 = 2 3 + and &let &3 2 3 + do the same.
    if (w == "=") continue;
    if (w == "int" || w == "float") {
      if (e.v.nstack == 0) continue;
      char result[48];
      double x = leading_number(e.top().text);
      if (w == "int") {
        // The bound keeps the conversion to int32_t defined. The result may still exceed 16 bits:
        // 70000.5 becomes 70000, which a following integer + reads as 4464.
        if (!(std::fabs(x) < 2147483648.0)) return e.fail(o, "\nERROR(Token): &let %s outside its domain.\n", o.text);
        format_int(result, sizeof result, static_cast<long>(static_cast<int32_t>(x)));
        e.write_top(result, T_INTEGER);
      } else {
        std::snprintf(result, sizeof result, "%f", x);
        e.write_top(result, T_FLOATING);
      }
      continue;
    }
    int r = apply_word(e, o);
    // A failed word has already reported and consumed its line, so its result is passed straight
    // up.
    if (r != kGoOn) return r;
  }
  if (e.v.nstack == 0) return e.fail(o, "\nERROR(Token): &let has no value to assign.\n");
  VarRef ref;
  switch (resolve_variable(d, target, ref)) {
    case DestStatus::kWrongKind: return e.fail(o, "\nERROR(Token): &let %s\n", token_spelling(target));
    case DestStatus::kUnknownName: return e.fail(o, "\nERROR(Token): &let undefined variable %s.", target.text);
    case DestStatus::kOutOfRange: return e.fail(o, "\nERROR(Token): &let %s &%s\n", target.text, token_spelling(o));
    default: break;
  }
  // The top is stored before it is popped, and entries below it stay: &let &3 2 3 4 + puts 7 in
  // variable 3 and leaves 2 for a later line.
  store_var(d, ref, e.top().text, e.top().kind);
  e.v.nstack--;
  return o.ended() ? o.kind : end_line(d, o);
}

}  // namespace

// The kind argument selects the branch: integer and name get text appended, floating gets
// arithmetic. In the first branch every operation but kAddText appends a character, so integer
// arithmetic must be dealt with before this call.
InPlace compute_in_place_text_or_floating(Daq& d, Arith op, const ValueRef& v, VarRef dest, int kind) {
  if (kind == T_INTEGER || kind == T_NAME) {
    char* text = var_text(d, dest);
    size_t n = std::strlen(text);
    if (op == Arith::kAddText) {
      // The limit leaves room for the closing zero in the 16 bytes: a text of 12 characters takes
      // 3 more. The kind is untouched, so appending 5 to an integer 12 gives an integer 125.
      std::strncat(text, v.text, 15 - n);
    } else if (n < 15) {
      // The value is a character code, so 65 or 0x41 appends A. A full variable is left as it is.
      text[n] = static_cast<char>(auto_base_value(v.text));
      text[n + 1] = '\0';
    }
    return InPlace::kDone;
  }
  if (kind == T_FLOATING) {
    float a = static_cast<float>(var_value_ref(d.vars, dest).number), b = static_cast<float>(v.as_number());
    float value = a;
    switch (op) {
      case Arith::kAdd: value = a + b; break;
      case Arith::kSub: value = a - b; break;
      case Arith::kMul: value = a * b; break;
      case Arith::kDiv:
        if (b == 0) return InPlace::kDivisionByZero;
        value = a / b;
        break;
      default: break;  // the text operations only rewrite the value
    }
    // Tested before the store, so a result that overflows leaves the destination with its old
    // value.
    if (!std::isfinite(value)) return InPlace::kOutOfRange;
    char result[48];
    // The new text follows &precision, so even an operation that leaves the number alone can
    // change its spelling, as from 2.500000 to 2.5.
    format_significant(result, sizeof result, value, d.script.precision);
    store_var(d, dest, result, T_FLOATING);
    return InPlace::kDone;
  }
  return InPlace::kNotComputed;
}

namespace {

int int_op(Daq& d, char*, size_t) { return fix(d, Fix::kInt); }
int float_op(Daq& d, char*, size_t) { return fix(d, Fix::kFloat); }
int string_op(Daq& d, char*, size_t) { return fix(d, Fix::kString); }

int move_op(Daq& d, char*, size_t) {
  Operand v;
  // With no value on the line the operation ends without a message.
  if (read_operand(d, v), v.ended()) return v.kind;
  Destination dest = read_destination(d);
  FILE* out = d.out();
  switch (dest.status) {
    case DestStatus::kNoAmpersand: std::fputs("\nERROR(Token): &move needs &n for destination\n", out); break;
    case DestStatus::kUnknownName: std::fprintf(out, "\nERROR(Token): &move undefined variable %s.", dest.token.text); break;
    case DestStatus::kOutOfRange: std::fprintf(out, "\nERROR(Token): &move %s &%s\n", v.text, dest.token.text); break;
    case DestStatus::kWrongKind: std::fprintf(out, "\nERROR(Token): &move %s\n", v.text); break;
    // The kind travels with the text, so a copied integer remains an integer.
    case DestStatus::kOk: store_var(d, dest.ref, v.text, v.kind); break;
  }
  return end_line(d, dest.token);
}

int let_op(Daq& d, char*, size_t) { return let(d); }

// The word passed by each of these wrappers serves only the messages; the Arith value decides what
// is done.
int add_op(Daq& d, char*, size_t) { return in_place(d, Arith::kAdd, "add"); }
int sub_op(Daq& d, char*, size_t) { return in_place(d, Arith::kSub, "sub"); }
int mul_op(Daq& d, char*, size_t) { return in_place(d, Arith::kMul, "mul"); }
int div_op(Daq& d, char*, size_t) { return in_place(d, Arith::kDiv, "div"); }
int add_text_op(Daq& d, char*, size_t) { return in_place(d, Arith::kAddText, "add$"); }
int add_char_op(Daq& d, char*, size_t) { return in_place(d, Arith::kAddChar, "addi$"); }
int mod_op(Daq& d, char*, size_t) { return in_place(d, Arith::kMod, "mod"); }
int or_op(Daq& d, char*, size_t) { return in_place(d, Arith::kOr, "or"); }
int and_op(Daq& d, char*, size_t) { return in_place(d, Arith::kAnd, "and"); }
int xor_op(Daq& d, char*, size_t) { return in_place(d, Arith::kXor, "xor"); }

int precision_op(Daq& d, char*, size_t) {
  Operand n;
  read_operand(d, n);
  FILE* out = d.console_out();
  if (n.kind != T_INTEGER) {
    std::fputs("\nERROR:(Token) &precision needs range (1-8).", out);
  } else {
    int32_t p = token_integer(n.text);
    // The setting governs results of &let and of floating in-place arithmetic from here on. At 8
    // digits the longest float text, such as -1.2345678e-05, has 14 characters and so fits a
    // variable.
    if (p >= 1 && p <= 8) d.script.precision = p;
    else std::fprintf(out, "\nERROR:(Token) &precision %d out of range (1-8).", p);
  }
  return end_line(d, n);
}

}  // namespace

std::span<const Op> arith_ops() {
  auto in_place = [](Arith a) { return static_cast<uint8_t>(a); };
  // The table is static because OpTable keeps pointers to its rows. Where a row has a variant, it
  // must name the same Arith as its function: the token reader calls the function, decoded lines
  // go by the variant. Rows that give no Compiles value are left to the token reader.
  static const Op table[] = {
      {"int", int_op},
      {"float", float_op},
      {"string", string_op},
      {"move", move_op, Compiles::kMove},
      {"let", let_op},
      {"add", add_op, Compiles::kInPlace, in_place(Arith::kAdd)},
      {"sub", sub_op, Compiles::kInPlace, in_place(Arith::kSub)},
      {"mul", mul_op, Compiles::kInPlace, in_place(Arith::kMul)},
      {"div", div_op, Compiles::kInPlace, in_place(Arith::kDiv)},
      {"add$", add_text_op, Compiles::kInPlace, in_place(Arith::kAddText)},
      {"addi$", add_char_op, Compiles::kInPlace, in_place(Arith::kAddChar)},
      {"mod", mod_op, Compiles::kInPlace, in_place(Arith::kMod)},
      {"or", or_op, Compiles::kInPlace, in_place(Arith::kOr)},
      {"and", and_op, Compiles::kInPlace, in_place(Arith::kAnd)},
      {"xor", xor_op, Compiles::kInPlace, in_place(Arith::kXor)},
      {"precision", precision_op},
  };
  return table;
}

}  // namespace daq
