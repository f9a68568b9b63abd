#pragma once
// The "&" operations of the script language, carried out inside the token reader. An
// operation reads its own operands with get_token and ends in one of four ways: a value (its
// text copied into buf, its kind returned), a statement (rest of line consumed, T_EOL), the
// end of the level (T_EOF), or transparent (kGoOn: reading simply goes on).
#include <cstddef>
#include <span>

namespace daq {

struct Daq;

inline constexpr int kGoOn = -1;

using OpFn = int (*)(Daq& d, char* buf, size_t cap);

struct Op {
  const char* word;
  OpFn fn;
};

// The language's own families; the folders above it list theirs in their own headers
// (acq_ops, files_ops, serial_ops) and the session gathers them.
std::span<const Op> variable_ops();  // variables, levels and the stack
std::span<const Op> script_ops();    // control flow, arithmetic, strings, terminal, devices

// Copies text into an operation's result buffer, cut to fit.
void set_result(char* buf, size_t cap, const char* text);

}  // namespace daq
