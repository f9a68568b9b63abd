#pragma once
// The "&" operations of the script language, carried out inside the token reader. An
// operation reads its own operands with get_token and ends in one of four ways: a value (its
// text copied into buf, its kind returned), a statement (rest of line consumed, T_EOL), the
// end of the level (T_EOF), or transparent (kGoOn: reading simply goes on).
#include <cstddef>
#include <cstdint>
#include <span>

#include "lang/token.h"

namespace daq {

struct Daq;

using OpFn = int (*)(Daq& d, char* buf, size_t cap);

// How a script that jumps back runs an operation from its decoded line (compiled_lines.h):
// the shape of its operands and what it does with them. kNo: the token reader always runs it.
enum class Compiles : uint8_t {
  kNo,
  kInPlace,      // a value and a destination (&add ... &xor); variant: the Arith
  kCompare,      // two numbers compared (&iflt ...); variant: the Compare
  kTextCompare,  // two texts compared; variant 1 for &ifeq, 0 for &ifneq
  kGtZero,       // &ifgtzero
  kIf,           // &if with its operator word
  kGoto,         // &goto to a label named on the line
  kMove,         // &move
  kList,         // &type (variant 1) and &cat (variant 0)
};

struct Op {
  const char* word;
  OpFn fn;
  Compiles compiles = Compiles::kNo;
  uint8_t variant = 0;
};

// The language's own families, one table at the bottom of each file; the folders above it
// list theirs in their own headers (acq_ops, files_ops, serial_ops) and the session gathers
// them all.
std::span<const Op> variable_ops();  // variables, levels and the stack (variable_ops.cpp)
std::span<const Op> control_ops();   // conditions, jumps, the mask, the keyboard (ops_control.cpp)
std::span<const Op> arith_ops();     // arithmetic and strings (ops_arith.cpp)
std::span<const Op> peek_ops();      // channels and characters (ops_peek.cpp)
std::span<const Op> terminal_ops();  // terminal, console, delays, reads (ops_terminal.cpp)

// Copies text into an operation's result buffer, cut to fit.
void set_result(char* buf, size_t cap, const char* text);

}  // namespace daq
