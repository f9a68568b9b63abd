#pragma once
// Shared pieces of the "&" operations: operand reading, the destination variable, number
// conversions of value texts and the ends of a line.
#include <cstddef>
#include <cstdint>

#include "interp/ops.h"
#include "interp/token.h"

namespace daq {

struct Daq;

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

// A value result of an operation.
int value_result(char* buf, size_t cap, const char* text, int kind);
int int_result(char* buf, size_t cap, long value);

// Index of a live array named name (an empty name names none), or -1.
int find_live_array(Daq& d, const char* name);

}  // namespace daq
