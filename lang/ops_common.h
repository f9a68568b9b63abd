#pragma once
// Shared pieces of the "&" operations: operand reading, the destination variable, number
// conversions of value texts and the ends of a line.
#include <cstddef>
#include <cstdint>

#include <cstdlib>
#include <cstring>

#include "lang/interp_state.h"
#include "lang/ops.h"
#include "lang/token.h"

namespace daq {

struct Daq;
class TextInput;

// Operand buffer of an operation: one token of at most 79 characters.
struct Operand {
  char text[kOpTokenChars + 1] = {};
  int kind = T_EOL;
  bool ended() const { return kind == T_EOL || kind == T_EOF; }
  bool number() const { return kind == T_INTEGER || kind == T_FLOATING; }
};

// The printable text of a token in a token list: its text, or the symbol it stands for.
const char* token_spelling(const Operand& o);

// Reads the next token into o (its text emptied first, so symbol tokens read as "").
int read_operand(Daq& d, Operand& o);

// The operation's line ends here: the rest is read and dropped unless the last token read
// already ended it. Returns T_EOL, or T_EOF when the input has ended.
int end_line(Daq& d, const Operand& last);
int end_line(Daq& d, int last_kind);

// A variable slot.
struct VarRef {
  int level = 0;
  int slot = 0;
};
char* var_text(Daq& d, VarRef v);
int var_kind(Daq& d, VarRef v);
// Stores text (cut to 15 characters) and kind.
void store_var(Daq& d, VarRef v, const char* text, int kind);

// The destination operand "&" followed by a variable number or name.
enum class DestStatus { kOk, kNoAmpersand, kWrongKind, kUnknownName, kOutOfRange };
struct Destination {
  DestStatus status = DestStatus::kNoAmpersand;
  VarRef ref;
  Operand token;  // the ampersand's token when it is missing, else the variable token
};
Destination read_destination(Daq& d);
// The two halves of read_destination: the ampersand (read with symbol_mode set), then the
// variable token read normally and resolved.
bool read_ampersand(Daq& d, Destination& dest);
void read_variable(Daq& d, Destination& dest);
// Resolves an already read variable token.
DestStatus resolve_variable(Daq& d, const Operand& token, VarRef& ref);

// The slot a variable number names (n < 100: the current level), false when out of range.
bool numbered_slot(const Daq& d, const char* number_text, VarRef& v);
// The slot a name names: the current level, then the global names 19 down to 1.
bool named_slot(Daq& d, const char* name, VarRef& v);

// Conversions of value texts. The leading decimal number of a text (0 when it starts with
// none): no hexadecimal, no infinities, no NaN, whatever the C library would accept.
double leading_number(const char* text);
// The 16-bit value of an integer text: "0x1F" and "x1f" as hexadecimal, otherwise the leading
// decimal integer; wrapped to 16 bits.
int16_t int16_value(const char* text);
// A long integer with automatic base (decimal, octal after 0, hexadecimal after 0x).
long auto_base_value(const char* text);

// Result texts.
void format_int(char* out, size_t cap, long value);
// The significant-digit form: digits significant digits, fixed or exponential as fits.
void format_significant(char* out, size_t cap, float value, int digits);

// A value already read as an operand: its text and kind and, when they are known beside the
// text (a literal parsed once, a variable's kept number), its numbers.
struct ValueRef {
  const char* text = "";
  int kind = T_NAME;
  bool has_numbers = false;
  int16_t int16 = 0;  // int16_value of the text
  double number = 0;  // leading_number of the text
  int16_t as_int16() const { return has_numbers ? int16 : int16_value(text); }
  double as_number() const { return has_numbers ? number : leading_number(text); }
};
inline ValueRef value_of(const Operand& o) { return {o.text, o.kind}; }

// The decimal text of a 16-bit value as the first eight bytes of a zero-filled field.
uint64_t decimal_word(int16_t value);

// A variable's storage: its text, kind and kept numbers, found once.
struct VarSlot {
  char* text;
  int16_t* kind;
  KeptNumber* kept;
  uint8_t index;  // level * 20 + slot
  VarRef ref() const { return {index / kVarSlots, index % kVarSlots}; }
};
inline VarSlot var_slot(ScriptVars& vars, VarRef v) {
  return {vars.var_value[v.level][v.slot], &vars.var_kind[v.level][v.slot], &vars.kept[v.level][v.slot],
          static_cast<uint8_t>(v.level * kVarSlots + v.slot)};
}

// Stores a 16-bit integer result in decimal, as set_var writes a text (zeros after it), and
// keeps the number beside it.
inline void store_var_int(VarSlot s, int16_t value, int kind) {
  const uint64_t field[2] = {decimal_word(value), 0};
  KeptNumber& k = *s.kept;
  std::memcpy(k.text, field, sizeof field);
  std::memcpy(s.text, field, sizeof field);
  *s.kind = static_cast<int16_t>(kind);
  k.int16 = value;
  k.number = value;
  k.stale = false;
}

// Keeps a 16-bit integer result as the number alone; its text is written later (write_stale).
inline void keep_var_int(ScriptVars& vars, VarSlot s, int16_t value, int kind) {
  KeptNumber& k = *s.kept;
  k.stale = true;
  k.text[15] = 1;  // matches no text: once a text is written over it, that text is the value
  if (!k.listed) {
    k.listed = true;
    vars.stale_slots[vars.stale_count++] = s.index;
  }
  *s.kind = static_cast<int16_t>(kind);
  k.int16 = value;
  k.number = value;
}

// Writes the text of one variable kept as a number alone, or of all of them.
inline void write_stale(VarSlot s) {
  if (s.kept->stale) [[unlikely]]
    store_var_int(s, s.kept->int16, *s.kind);
}
void write_stale_texts(ScriptVars& vars);

// A variable's numbers: the kept ones, worked out again whenever its text is not the one they
// were made from.
inline const KeptNumber& var_numbers(VarSlot s) {
  KeptNumber& k = *s.kept;
  if (k.stale) return k;
  uint64_t now[2], kept[2];
  std::memcpy(now, s.text, sizeof now);
  std::memcpy(kept, k.text, sizeof kept);
  if (((now[0] ^ kept[0]) | (now[1] ^ kept[1])) != 0) [[unlikely]] {
    std::memcpy(k.text, s.text, sizeof k.text);
    k.int16 = int16_value(s.text);
    k.number = leading_number(s.text);
  }
  return k;
}

// A variable's value, its text written first if need be, with its numbers.
inline ValueRef var_value_ref(VarSlot s) {
  write_stale(s);
  const KeptNumber& k = var_numbers(s);
  return {s.text, *s.kind, true, k.int16, k.number};
}
inline ValueRef var_value_ref(ScriptVars& vars, VarRef v) { return var_value_ref(var_slot(vars, v)); }

// The in-place operations (&add ... &xor) once their value and destination are known.
enum class Arith { kAdd, kSub, kMul, kDiv, kAddText, kAddChar, kMod, kOr, kAnd, kXor };
enum class InPlace { kDone, kIntegerOnly, kDivisionByZero, kOutOfRange, kNotComputed };

inline bool logic(Arith op) { return op >= Arith::kMod; }
// Whether a value of that kind may be the operand: an integer for the logic operations, any
// number for the others, anything for the text append.
inline bool in_place_value_fits(Arith op, int kind) {
  if (logic(op)) return kind == T_INTEGER;
  return op == Arith::kAddText || kind == T_INTEGER || kind == T_FLOATING;
}

// 16-bit integer arithmetic; false for a division by zero.
inline bool integer_result(Arith op, int a, int b, int& result) {
  switch (op) {
    case Arith::kAdd: result = a + b; return true;
    case Arith::kSub: result = a - b; return true;
    case Arith::kMul: result = a * b; return true;
    case Arith::kDiv: if (b == 0) return false; result = a / b; return true;
    case Arith::kMod: if (b == 0) return false; result = a % b; return true;
    case Arith::kOr: result = a | b; return true;
    case Arith::kAnd: result = a & b; return true;
    case Arith::kXor: result = a ^ b; return true;
    default: return false;
  }
}

// The text operations and a floating-point destination.
InPlace compute_in_place_text_or_floating(Daq& d, Arith op, const ValueRef& v, VarRef dest, int kind);

// Computes and stores; anything but kDone leaves everything as it was and writes nothing. With
// kKeep a 16-bit result is kept as a number alone (for the decoded lines).
template <bool kKeep = false>
inline InPlace compute_in_place(ScriptVars& vars, Daq& d, Arith op, const ValueRef& v, VarSlot dest) {
  const int kind = *dest.kind;
  if (logic(op) && kind != T_INTEGER) return InPlace::kIntegerOnly;
  if ((kind == T_INTEGER || kind == T_NAME) && op != Arith::kAddText && op != Arith::kAddChar) {
    int value;
    if (!integer_result(op, var_numbers(dest).int16, v.as_int16(), value)) return InPlace::kDivisionByZero;
    if (kKeep) keep_var_int(vars, dest, static_cast<int16_t>(value), kind);
    else store_var_int(dest, static_cast<int16_t>(value), kind);
    return InPlace::kDone;
  }
  write_stale(dest);
  return compute_in_place_text_or_floating(d, op, v, dest.ref(), kind);
}

// The comparisons of &iflt, &iflteq, &ifgt and &ifgteq, for the reader and the decoded lines.
enum class Compare : uint8_t { kLess, kLessEqual, kGreater, kGreaterEqual };
inline bool compares(Compare c, double x, double y) {
  switch (c) {
    case Compare::kLess: return x < y;
    case Compare::kLessEqual: return x <= y;
    case Compare::kGreater: return x > y;
    default: return x >= y;
  }
}
// &ifgtzero's test: the operand's leading decimal integer, taken as 16 bits, above zero.
inline bool above_zero(const char* text) {
  long v = std::strtol(text, nullptr, 10);
  return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)) > 0;
}
// &ifeq's test (&ifneq's is its opposite).
inline bool texts_equal(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The operators of &if.
bool if_holds(const char* op, const ValueRef& a, const ValueRef& b);
// A condition that does not hold: drops the rest of its line, and a braced block it opens.
int skip_condition(Daq& d);
// The jump of &goto once its label is read: kGoOn, or T_EOF when the label is not found.
int jump_to_label(Daq& d, TextInput& script, const char* label);

// A value result of an operation.
int value_result(char* buf, size_t cap, const char* text, int kind);
int int_result(char* buf, size_t cap, long value);

// Index of a live array named name (an empty name names none), or -1.
int find_live_array(Daq& d, const char* name);

}  // namespace daq
