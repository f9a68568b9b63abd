// The script language's operations beyond the variables, in the order they are tried.
#include "app/daq.h"
#include "lang/ops_families.h"

namespace daq {

// Pairs the words of the script language's operations with the functions that carry them out, and
// hands the pairs out as a read-only view. A word is text only here; the work lies in the function
// beside it, so two spellings can share one, as ifndef and ifnotdef do. Every call returns the
// same table, and calling it runs no operation.
std::span<const Op> script_ops() {
  static const Op table[] = {
      {"goto", op_goto},
      {"ifgtzero", op_ifgtzero},
      {"ifgt", op_ifgt},
      {"ifgteq", op_ifgteq},
      {"iflt", op_iflt},
      {"iflteq", op_iflteq},
      {"ifdef", op_ifdef},
      {"ifndef", op_ifndef},
      {"ifnotdef", op_ifndef},
      {"if", op_if},
      {"ifeq", op_ifeq},
      {"ifneq", op_ifneq},
      {"unmask", op_unmask},
      {"mask", op_mask},
      {"wtkbd", op_wtkbd},
      {"ifnkbd", op_ifnkbd},
      {"ifkbd", op_ifkbd},
      {"iread", op_iread},
      {"fread", op_fread},
      {"read", op_read},
      {"int", op_int},
      {"float", op_float},
      {"string", op_string},
      {"move", op_move},
      {"let", op_let},
      {"peek", op_peek},
      {"poke", op_poke},
      {"peek$", op_peek_text},
      {"add", op_add},
      {"sub", op_sub},
      {"mul", op_mul},
      {"div", op_div},
      {"add$", op_add_text},
      {"addi$", op_add_char},
      {"mod", op_mod},
      {"or", op_or},
      {"and", op_and},
      {"xor", op_xor},
      {"type", op_type},
      {"clrscr", op_clrscr},
      {"typew", op_typew},
      {"catw", op_catw},
      {"opentop", op_opentop},
      {"openbottom", op_openbottom},
      {"gotoxy", op_gotoxy},
      {"textattr", op_textattr},
      {"textcolor", op_textcolor},
      {"textbackground", op_textbackground},
      {"textmode", op_textmode},
      {"delay", op_delay},
      {"cat", op_cat},
      {"nl", op_nl},
      {"precision", op_precision},
  };
  // The span holds just a pointer and a length, so the table has to be static: an automatic array
  // would be gone once the caller looked at it. The length comes from the array's type, so an
  // added row needs no count changed.
  return table;
}

}  // namespace daq
