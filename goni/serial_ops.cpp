// The serial operations of the script language: &putcomstring, &catcomstring, &getcomstring,
// &get2coms, &waitcomstring, &hpserial and the receive-ready values &?com0 to &?com11.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/daq.h"
#include "goni/goni.h"
#include "goni/serial_layer.h"
#include "lang/ops_common.h"

namespace daq {

namespace {

// A variable's field holds 15 characters and the terminator.
constexpr int kFieldBytes = 16;

bool is_number(int kind) { return kind == T_INTEGER || kind == T_FLOATING; }

// Ends a statement: the rest of the line is dropped unless the last token read ended it.
int end_statement(Daq& d, int last_kind) {
  if (last_kind != T_EOL && last_kind != T_EOF) discard_line(d);
  return T_EOL;
}

struct Slot {
  int level = 0, slot = 0;
};

bool named_slot(const Daq& d, const char* name, Slot& s) {
  const ScriptVars& v = d.vars;
  int level = d.interp.level;
  for (int i = 0; i < kVarSlots; ++i)
    if (!std::strcmp(v.var_name[level][i], name)) {
      s = {level, i};
      return true;
    }
  for (int i = kVarSlots - 1; i >= 1; --i)
    if (!std::strcmp(v.var_name[0][i], name)) {
      s = {0, i};
      return true;
    }
  return false;
}

bool numbered_slot(const Daq& d, const char* text, Slot& s) {
  VarRef v;
  if (!daq::numbered_slot(d, text, v)) return false;
  s = {v.level, v.slot};
  return true;
}

// The receive operations' operands, as the in-place arithmetic has them: a numeric value
// (here the port), then "&" and a variable number or name. False with the message written;
// last_kind then tells what was read last.
bool read_operands(Daq& d, const char* op, int& port, Slot& dest, int& last_kind) {
  FILE* out = d.out();
  char value[kOpTokenChars + 1] = "";
  last_kind = get_token(d, value);
  if (!is_number(last_kind)) {
    std::fprintf(out, "\nERROR(Token): &%s %s not numeric.\n", op, value);
    return false;
  }
  port = static_cast<int>(token_floating(value));
  char amp[kOpTokenChars + 1];
  d.interp.symbol_mode = true;
  last_kind = get_token(d, amp);
  d.interp.symbol_mode = false;
  if (last_kind != T_AMP) {
    std::fprintf(out, "\nERROR(Token): &%s needs &n for destination\n", op);
    return false;
  }
  char var[kOpTokenChars + 1] = "";
  last_kind = get_token(d, var);
  if (last_kind == T_NAME) {
    if (named_slot(d, var, dest)) return true;
    std::fprintf(out, "\nERROR(Token): &%s undefined variable %s.", op, var);
    return false;
  }
  if (last_kind == T_INTEGER) {
    if (numbered_slot(d, var, dest)) return true;
    std::fprintf(out, "\nERROR(Token): &%s %s &%s variable out of range.\n", op, value, var);
    return false;
  }
  std::fprintf(out, "\nERROR(Token): &%s %s destination variable error.\n", op, value);
  return false;
}

// A floating-point variable is not received into: its text is only rewritten with the
// script's precision, as the text-appending operations do.
void rewrite_floating(Daq& d, const Slot& s) {
  char* field = d.vars.var_value[s.level][s.slot];
  int digits = d.script.precision < 1 ? 1 : (d.script.precision > 8 ? 8 : d.script.precision);
  char text[32];
  std::snprintf(text, sizeof text, "%.*g", digits, static_cast<float>(std::strtod(field, nullptr)));
  set_result(field, kFieldBytes, text);
}

using Receive = int (*)(Daq& d, int port, char* buf, int max);

int receive_op(Daq& d, const char* op, Receive receive) {
  int port = 0, last_kind = T_EOL;
  Slot s;
  if (!read_operands(d, op, port, s, last_kind)) return end_statement(d, last_kind);
  switch (d.vars.var_kind[s.level][s.slot]) {
    case T_INTEGER:
    case T_NAME: receive(d, port, d.vars.var_value[s.level][s.slot], kFieldBytes); return kGoOn;
    case T_FLOATING: rewrite_floating(d, s); return kGoOn;
    default: return end_statement(d, last_kind);
  }
}

int getcomstring_op(Daq& d, char*, size_t) { return receive_op(d, "getcomstring", getcomstring); }
int waitcomstring_op(Daq& d, char*, size_t) { return receive_op(d, "waitcomstring", waitcomstring); }

// The port operand is read and not used: the lines come from COM1 into the variable and
// from COM2 into the next slot.
int get2coms_op(Daq& d, char*, size_t) {
  const char* op = "get2coms";
  int port = 0, last_kind = T_EOL;
  Slot s;
  if (!read_operands(d, op, port, s, last_kind)) return end_statement(d, last_kind);
  if (s.slot + 1 >= d.vars.var_count) {
    std::fprintf(d.out(), "\nERROR(Token): &%s %d &%d variable out of range.\n", op, port, s.slot + 1);
    return end_statement(d, last_kind);
  }
  switch (d.vars.var_kind[s.level][s.slot]) {
    case T_INTEGER:
    case T_NAME:
      get2coms(d, d.vars.var_value[s.level][s.slot], d.vars.var_value[s.level][s.slot + 1], kFieldBytes);
      return kGoOn;
    case T_FLOATING: rewrite_floating(d, s); return kGoOn;
    default: return end_statement(d, last_kind);
  }
}


// Sends the tokens of the rest of the line, each followed by separator, then the line end.
int send_tokens(Daq& d, const char* op, const char* separator, const char* line_end) {
  char buf[kOpTokenChars + 1] = "";
  int kind = get_token(d, buf);
  int port = kind == T_INTEGER ? token_integer(buf) : -1;
  if (kind != T_INTEGER) {
    std::fprintf(d.out(), "\nERROR(Token): &%s needs port\n", op);
    return end_statement(d, kind);
  }
  if (port != 0 && port != 1 && port != 10 && port != 11) {
    std::fprintf(d.out(), "\nERROR(Token): &%s needs port 0 or 1\n", op);
    return end_statement(d, kind);
  }
  // A bus module that stops answering ends the sending (it has said so once).
  for (;;) {
    kind = get_token(d, buf);
    if (kind == T_EOL || kind == T_EOF) break;
    bool text = kind == T_NAME || is_number(kind);
    if (!putcomstring(d, port, text ? buf : symbol_spelling(kind)) || !putcomstring(d, port, separator))
      return end_statement(d, kind);
  }
  putcomstring(d, port, line_end);
  return T_EOL;
}

int putcomstring_op(Daq& d, char*, size_t) { return send_tokens(d, "putcomstring", " ", "\r"); }
int catcomstring_op(Daq& d, char*, size_t) { return send_tokens(d, "catcomstring", "", "\n"); }

int hpserial_op(Daq& d, char*, size_t) {
  char buf[kOpTokenChars + 1];
  int kind = get_token(d, buf);
  if (kind != T_INTEGER) std::fputs("\nERROR(Token): &hpserial port not integer type.\n", d.out());
  else hpserial(d, token_integer(buf));
  return end_statement(d, kind);
}

int ready_value(Daq& d, char* buf, size_t cap, int port) {
  set_result(buf, cap, com_ready(d, port) ? "1" : "0");
  return T_INTEGER;
}
int com0_op(Daq& d, char* buf, size_t cap) { return ready_value(d, buf, cap, 0); }
int com1_op(Daq& d, char* buf, size_t cap) { return ready_value(d, buf, cap, 1); }
int com10_op(Daq& d, char* buf, size_t cap) { return ready_value(d, buf, cap, 10); }
int com11_op(Daq& d, char* buf, size_t cap) { return ready_value(d, buf, cap, 11); }

}  // namespace

std::span<const Op> serial_ops() {
  static const Op kOps[] = {
      {"waitcomstring", waitcomstring_op}, {"get2coms", get2coms_op},
      {"getcomstring", getcomstring_op},   {"hpserial", hpserial_op},
      {"?com0", com0_op},                  {"?com1", com1_op},
      {"?com10", com10_op},                {"?com11", com11_op},
      {"putcomstring", putcomstring_op},   {"catcomstring", catcomstring_op},
  };
  return kOps;
}

}  // namespace daq
