// Variable operations: naming slots, the system values, the value stack and the listings.
#include <cstring>
#include <ctime>

#include "app/daq.h"
#include "lang/ops_common.h"

namespace daq {

namespace {

// &vars / &var (names from slot 0 up, current level) and &global (from slot 19 down, level 0).
int name_slots(Daq& d, int level, int first, int step) {
  long long i = first;  // wide: a slot number of any size is out of range, never wrapped into it
  Operand o;
  for (;;) {
    // A number moves the slot for the names after it: "5 a b" stores a in slot 5 and b one step
    // on, in slot 6 for &vars or slot 4 for &global. strtoll stops at the limits of long long, so
    // an overlong number still fails the range test below.
    read_operand(d, o);
    if (o.kind == T_INTEGER) {
      i = std::strtoll(o.text, nullptr, 10);
      read_operand(d, o);
    }
    // Tested before the range, so a number with no name after it ends the line quietly, even one
    // out of range.
    if (o.ended()) return o.kind;
    // Tested for each name, since stepping can also leave the table: &global goes from slot 0 to
    // -1. Names stored before the bad one stay.
    if (i < 0 || i >= kVarSlots) {
      std::fprintf(d.out(), "\nERROR(Token): &vars variable %s out of range %lld\n", o.text, i);
      return end_line(d, o);
    }
    set_result(d.vars.var_name[level][i], sizeof d.vars.var_name[level][i], o.text);
    i += step;
  }
}

int vars_op(Daq& d, char*, size_t) { return name_slots(d, d.interp.level, 0, 1); }
// Filling from the top slot down follows the order in which named_variable searches level 0, so of
// two equal names given from the top the first is found.
int global_op(Daq& d, char*, size_t) { return name_slots(d, 0, kVarSlots - 1, -1); }

// Array attributes: the field of the named array, 0 when there is none.
template <long (*Field)(const ArrayDescriptor&)>
int attribute_op(Daq& d, char* buf, size_t cap) {
  Operand name;
  read_operand(d, name);
  if (name.ended()) return name.kind;  // the line has ended: there is no value to give
  int i = find_live_array(d, name.text);
  // A missing array and a field that is really 0 give the same answer.
  long v = i < 0 ? 0 : Field(d.store.array_table[i]);
  return int_result(buf, cap, static_cast<int16_t>(v));
}
long length_of(const ArrayDescriptor& a) { return a.length & 0xFFFF; }
long type_of(const ArrayDescriptor& a) { return a.type; }
long uld_of(const ArrayDescriptor& a) { return a.uld; }
long lld_of(const ArrayDescriptor& a) { return a.lld; }
long offset_of(const ArrayDescriptor& a) { return a.offset; }
long shift_of(const ArrayDescriptor& a) { return a.shift; }
long prescale_of(const ArrayDescriptor& a) { return a.prescale; }
long ndat_of(const ArrayDescriptor& a) { return a.ndat; }
long cg_of(const ArrayDescriptor& a) { return a.cg; }

// Keeps the low 16 bits as a signed number: 40000 comes out as -25536.
int int16_result(char* buf, size_t cap, long v) { return int_result(buf, cap, static_cast<int16_t>(v)); }

int level_op(Daq& d, char* buf, size_t cap) { return int16_result(buf, cap, d.interp.level); }
int return1_op(Daq& d, char* buf, size_t cap) { return int_result(buf, cap, d.store.return1); }
// The number of the next level's slot 0, as in the listing headings: level 0 gives 200, level 1
// gives 300.
int nextlevel_op(Daq& d, char* buf, size_t cap) { return int16_result(buf, cap, (d.interp.level + 2) * 100); }
int retcode_op(Daq& d, char* buf, size_t cap) { return int16_result(buf, cap, d.interp.retcode); }
int nstack_op(Daq& d, char* buf, size_t cap) { return int16_result(buf, cap, d.vars.nstack); }

int date_op(Daq& d, char* buf, size_t cap) {
  std::time_t now = std::time(nullptr);
  char text[32];
  std::tm local;
  localtime_r(&now, &local);
  // The text keeps a newline at its end, as ctime's does. In the C locale it takes 26 bytes with
  // the terminator, so it fits the buffer.
  std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y\n", &local);
  return value_result(buf, cap, text, T_NAME);
}

// &ret: the rest of the line goes onto the stack and the level ends. At a script level the
// input is run to its end, so the level ends wherever &ret stood in the line.
int ret_op(Daq& d, char*, size_t) {
  ScriptVars& v = d.vars;
  Operand o;
  bool full_reported = false;
  for (read_operand(d, o); !o.ended(); read_operand(d, o)) {
    // With the stack full the loop still reads on, so the rest of the line is consumed; only the
    // first operand lost is reported.
    if (v.nstack >= kStackEntries) {
      if (!full_reported)
        std::fprintf(d.out(), "\nERROR(Token): &ret stack full (%d entries), %s not kept.\n",
                     kStackEntries, o.text);
      full_reported = true;
      continue;
    }
    // nstack is both the count and the index of the next free entry. A second &ret adds on top of
    // what is there; only &clrstack here starts again from 0.
    StackEntry& e = v.stack[v.nstack++];
    set_result(e.text, sizeof e.text, o.text);
    e.kind = static_cast<int16_t>(o.kind);
  }
  // At level 0, or when the current input is not a TextInput, nothing is skipped and T_EOF alone
  // tells the caller that the level ends.
  if (d.interp.level > 0)
    if (auto* script = dynamic_cast<TextInput*>(d.interp.current_input)) script->seek(script->text().size());
  return T_EOF;
}

int clrstack_op(Daq& d, char*, size_t) {
  // Only the count is reset. The old texts and kinds stay in the entries until &ret writes over
  // them.
  d.vars.nstack = 0;
  return end_line(d, T_NAME);
}

// Shared by both listings: a level's numbers start at (level + 1) x 100, so slot 7 of level 2 is
// &307.
const char kLevelsLine[] =
    "\n    &100-&119      &200-&219      &300-&319      &400-&419      &500-&519\n";

int list_values_op(Daq& d, char*, size_t) {
  FILE* out = d.out();
  std::fputs("\nVar (level 0)      (level 1)      (level 2)      (level 3)      (level 4)", out);
  std::fputs(kLevelsLine, out);
  const ScriptVars& v = d.vars;
  // One row for each slot, one column for each level. The five levels are written out by hand
  // here, in the heading and in list_names_op, so a change in their number must be made in all of
  // these.
  for (int i = 0; i < kVarSlots; ++i)
    std::fprintf(out, "\n&%-2d %-15s%-15s%-15s%-15s%-15s", i, v.var_value[0][i], v.var_value[1][i],
                 v.var_value[2][i], v.var_value[3][i], v.var_value[4][i]);
  return end_line(d, T_NAME);
}

int list_names_op(Daq& d, char*, size_t) {
  FILE* out = d.out();
  std::fputs("\nStr (Global )      (level 1)      (level 2)      (level 3)      (level 4)", out);
  std::fputs(kLevelsLine, out);
  const ScriptVars& v = d.vars;
  for (int i = 0; i < kVarSlots; ++i)
    std::fprintf(out, "\n&%-2d %-15s%-15s%-15s%-15s%-15s", i, v.var_name[0][i], v.var_name[1][i],
                 v.var_name[2][i], v.var_name[3][i], v.var_name[4][i]);
  return end_line(d, T_NAME);
}

int stack_op(Daq& d, char*, size_t) {
  FILE* out = d.console_out();
  const ScriptVars& v = d.vars;
  std::fprintf(out, "\nStack pointer = %d.", v.nstack);
  // Lists every entry, not just those below the stack pointer, so values from before a &clrstack
  // still show.
  for (int i = 0; i < kStackEntries; ++i)
    std::fprintf(out, "\nStack %d value %s type %d", i, v.stack[i].text, v.stack[i].kind);
  return end_line(d, T_NAME);
}

}  // namespace

std::span<const Op> variable_ops() {
  // Static because the span returned only points at the table, which must outlive the call.
  static const Op table[] = {
      {"vars", vars_op},
      {"var", vars_op},
      {"global", global_op},
      {"_length", attribute_op<length_of>},
      {"_type", attribute_op<type_of>},
      {"_uld", attribute_op<uld_of>},
      {"_lld", attribute_op<lld_of>},
      {"_offset", attribute_op<offset_of>},
      {"_shift", attribute_op<shift_of>},
      {"_prescale", attribute_op<prescale_of>},
      {"_ndat", attribute_op<ndat_of>},
      {"_cg", attribute_op<cg_of>},
      {"level", level_op},
      {"date", date_op},
      {"return1", return1_op},
      {"nextlevel", nextlevel_op},
      {"retcode", retcode_op},
      {"nstack", nstack_op},
      {"ret", ret_op},
      {"?", list_values_op},
      {"$", list_names_op},
      {"clrstack", clrstack_op},
      {"stack", stack_op},
  };
  return table;
}

}  // namespace daq
