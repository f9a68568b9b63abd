// Script variables: slots, numbered and named references.
#include <cstring>

#include "app/daq.h"
#include "lang/ops_common.h"

namespace daq {

ScriptVars::ScriptVars() {
  std::memset(var_value, 0, sizeof var_value);
  std::memset(var_name, 0, sizeof var_name);  // no byte of the tables is left undefined
  std::memset(kept, 0, sizeof kept);
  for (int l = 0; l < kVarLevels; ++l)
    for (int s = 0; s < kVarSlots; ++s) {
      kept[l][s].text[15] = 1;  // never the last byte of a variable's text: not kept yet
      std::strcpy(var_value[l][s], "Undefined");
      var_kind[l][s] = T_NAME;
      std::strcpy(var_name[l][s], "Undefined");
    }
}

void set_var(ScriptVars& v, int level, int slot, const char* text, int kind) {
  v.kept[level][slot].stale = false;  // the text written now is the value
  // The field is written whole: the text, cut to 15 characters, and zeros after it.
  char field[16] = {};
  std::memcpy(field, text, strnlen(text, 15));
  std::memcpy(v.var_value[level][slot], field, sizeof field);
  v.var_kind[level][slot] = static_cast<int16_t>(kind);
}

void set_result(char* buf, size_t cap, const char* text) {
  if (cap == 0) return;
  size_t n = std::strlen(text);
  if (n >= cap) n = cap - 1;
  std::memcpy(buf, text, n);
  buf[n] = '\0';
}

static bool slot_reference(Daq& d, int level, int slot, char* buf, size_t cap, int& kind) {
  set_result(buf, cap, d.vars.var_value[level][slot]);
  kind = d.vars.var_kind[level][slot];
  if (d.interp.level > 0 && d.interp.verbose)
    std::fprintf(d.console_out(), " %s(%d) ", buf, kind);
  return true;
}

bool numbered_variable(Daq& d, const char* number_text, char* buf, size_t cap, int& kind) {
  VarRef v;
  if (!numbered_slot(d, number_text, v)) {
    std::fprintf(d.out(), "\nERROR(Token): Variable &%s out of range (%d max.)\n", number_text,
                 d.vars.var_count);
    return false;
  }
  return slot_reference(d, v.level, v.slot, buf, cap, kind);
}

bool named_variable(Daq& d, const char* name, char* buf, size_t cap, int& kind) {
  const ScriptVars& v = d.vars;
  int level = d.interp.level;
  for (int s = 0; s < kVarSlots; ++s)
    if (std::strcmp(v.var_name[level][s], name) == 0) return slot_reference(d, level, s, buf, cap, kind);
  for (int s = kVarSlots - 1; s >= 1; --s)
    if (std::strcmp(v.var_name[0][s], name) == 0) return slot_reference(d, 0, s, buf, cap, kind);
  return false;
}

}  // namespace daq
