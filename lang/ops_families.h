/*
 * Declares the handlers of the script operations, family by family, all with one signature so that
 * a single function pointer type can hold any of them. The interpreter and the program's devices
 * are reached through the Daq reference, while buf and cap pass the caller's buffer and its size.
 * Nothing is defined or stored here, and the order of the declarations does not affect how
 * operations are matched. A definition whose parameters differ from its declaration becomes a
 * separate overload, so the mismatch surfaces only when the program is linked.
 */
#pragma once
// The "&" operations of the script language, one family per file; script_ops() lists them in
// the order they are tried.
#include <cstddef>

namespace daq {

// A forward declaration is enough because Daq is only passed by reference; code that uses its
// members includes app/daq.h.
struct Daq;

// Control flow (ops_control.cpp).
int op_goto(Daq& d, char* buf, size_t cap);
int op_ifgtzero(Daq& d, char* buf, size_t cap);
int op_ifgt(Daq& d, char* buf, size_t cap);
int op_ifgteq(Daq& d, char* buf, size_t cap);
int op_iflt(Daq& d, char* buf, size_t cap);
int op_iflteq(Daq& d, char* buf, size_t cap);
int op_ifdef(Daq& d, char* buf, size_t cap);
int op_ifndef(Daq& d, char* buf, size_t cap);
int op_if(Daq& d, char* buf, size_t cap);
int op_ifeq(Daq& d, char* buf, size_t cap);
int op_ifneq(Daq& d, char* buf, size_t cap);
int op_unmask(Daq& d, char* buf, size_t cap);
int op_mask(Daq& d, char* buf, size_t cap);
int op_wtkbd(Daq& d, char* buf, size_t cap);
int op_ifnkbd(Daq& d, char* buf, size_t cap);
int op_ifkbd(Daq& d, char* buf, size_t cap);

// Arithmetic and strings (ops_arith.cpp).
int op_int(Daq& d, char* buf, size_t cap);
int op_float(Daq& d, char* buf, size_t cap);
int op_string(Daq& d, char* buf, size_t cap);
int op_move(Daq& d, char* buf, size_t cap);
int op_let(Daq& d, char* buf, size_t cap);
// From here to op_xor the order is that of Arith in lang/ops_common.h. In that enum the order
// matters: logic() takes everything from kMod on as integer-only.
int op_add(Daq& d, char* buf, size_t cap);
int op_sub(Daq& d, char* buf, size_t cap);
int op_mul(Daq& d, char* buf, size_t cap);
int op_div(Daq& d, char* buf, size_t cap);
int op_add_text(Daq& d, char* buf, size_t cap);
int op_add_char(Daq& d, char* buf, size_t cap);
int op_mod(Daq& d, char* buf, size_t cap);
int op_or(Daq& d, char* buf, size_t cap);
int op_and(Daq& d, char* buf, size_t cap);
int op_xor(Daq& d, char* buf, size_t cap);
int op_precision(Daq& d, char* buf, size_t cap);

// Channels and characters (ops_peek.cpp).
int op_peek(Daq& d, char* buf, size_t cap);
int op_poke(Daq& d, char* buf, size_t cap);
int op_peek_text(Daq& d, char* buf, size_t cap);

// Terminal and console (ops_terminal.cpp).
int op_type(Daq& d, char* buf, size_t cap);
int op_cat(Daq& d, char* buf, size_t cap);
int op_nl(Daq& d, char* buf, size_t cap);
int op_typew(Daq& d, char* buf, size_t cap);
int op_catw(Daq& d, char* buf, size_t cap);
int op_clrscr(Daq& d, char* buf, size_t cap);
int op_opentop(Daq& d, char* buf, size_t cap);
int op_openbottom(Daq& d, char* buf, size_t cap);
int op_gotoxy(Daq& d, char* buf, size_t cap);
int op_textattr(Daq& d, char* buf, size_t cap);
int op_textcolor(Daq& d, char* buf, size_t cap);
int op_textbackground(Daq& d, char* buf, size_t cap);
int op_textmode(Daq& d, char* buf, size_t cap);
int op_delay(Daq& d, char* buf, size_t cap);
int op_read(Daq& d, char* buf, size_t cap);
int op_iread(Daq& d, char* buf, size_t cap);
int op_fread(Daq& d, char* buf, size_t cap);

}  // namespace daq
