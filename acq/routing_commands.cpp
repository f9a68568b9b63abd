// The routing commands: vector (v), gate and rgate, with their listings.
#include <cstring>

#include "acq/acq_commands.h"
#include "acq/primitives.h"
#include "app/daq.h"
#include "lang/waits.h"
#include "store/array_marks.h"

namespace daq {

namespace {

// Parses the operator commands that edit d.routing, the tables the handlers consult through
// routed_array, in_gate and in_rgate. A vector number leads to an array, while gain, window and
// offset are stored in the array itself and so are shared by the vectors routed to it. Operands
// are stored as they are read, so a line that ends early or fails late keeps what was already set.
// Without a leading number the commands print their tables, except for rgate clear.
constexpr int kVectorLinesPerPage = 20;

// Prints the message, drops the rest of the line so that it is not read as further commands, and
// hands back number as the command's result.
int fail(Daq& d, int number, const char* text) {
  std::fputs(text, d.out());
  skip_to_eol(d);
  return number;
}

bool line_ended(int kind) { return kind == T_EOL || kind == T_EOF; }

// The shift of a conversion gain, or -1 when the gain is not in the table.
int shift_of_gain(int32_t gain) {
  // The gain is the number of channels for the full range, halved at each step: 4096 gives shift
  // 0, 1024 gives 2 and 64 gives 6. A gain between the steps, such as 1000, gives -1.
  for (int shift = 0; shift <= 6; ++shift)
    if (gain == (4096 >> shift)) return shift;
  return -1;
}

void vector_header(Daq& d) {
  std::fputs("\nVECTOR              NAME    LENGTH   C_GAIN    ULD    LLD  Offset", d.out());
}

void list_vectors(Daq& d) {
  d.platform.screen.clear();
  vector_header(d);
  int lines = 0;
  // highest_vector is inclusive and is not lowered when a vector is switched off, so the loop has
  // to expect unrouted vectors below it.
  for (int v = 0; v <= d.routing.highest_vector && v < kVectors; ++v) {
    const ArrayDescriptor* a = routed_array(d, v);
    if (!a) continue;
    std::fprintf(d.out(), "\n%6i%18s%10lu%9u%7u%7u%8u", v, a->name, static_cast<unsigned long>(a->length), a->cg,
                 a->uld, a->lld, a->offset);
    // Counts printed lines, not vector numbers, so gaps in the routing do not shorten a page.
    if (++lines % kVectorLinesPerPage == 0) {
      press_enter(d);
      d.platform.screen.clear();
      vector_header(d);
    }
  }
}

// The name shown for a vector in the rgate listing.
const char* vector_name(Daq& d, uint16_t v) {
  // A gate may refer to a vector that is not routed, or whose array has since been deleted; the
  // listing then shows a question mark.
  const ArrayDescriptor* a = routed_array(d, v);
  return a ? a->name : "?";
}

void rgate_header(Daq& d) { std::fputs("\nRGATE   LLD   ULD  GV  XV  YV  DV", d.out()); }

void rgate_line(Daq& d, int i) {
  const RgateEntry& r = d.routing.rgate_table[i];
  // The window limits at the end of the line are shown as the 16-bit integers they are.
  const int lld = static_cast<int16_t>(r.lld), uld = static_cast<int16_t>(r.uld);
  // Equal xv and yv stand for a gate with a single source vector, which is how rgate_command
  // stores the three-vector form; the YV column is then left blank.
  if (r.xv != r.yv)
    std::fprintf(d.out(), "\n %4i %5u %5u %3u %3u %3u %3u . %s = %s,%s if %s[%i-%i]", i, r.lld, r.uld, r.gv, r.xv,
                 r.yv, r.dv, vector_name(d, r.dv), vector_name(d, r.xv), vector_name(d, r.yv), vector_name(d, r.gv),
                 lld, uld);
  else
    std::fprintf(d.out(), "\n %4i %5u %5u %3u %3u     %3u . %s = %s if %s[%i-%i]", i, r.lld, r.uld, r.gv, r.xv,
                 r.dv, vector_name(d, r.dv), vector_name(d, r.xv), vector_name(d, r.gv), lld, uld);
}

// A vector named by an array: the highest routed vector whose array has that name (marked
// as a gate vector when asked). False when none matches.
bool vector_by_name(Daq& d, const char* name, uint16_t& field, bool mark) {
  bool found = false;
  // The search runs on after a match, so a later vector overwrites field. With the name at vectors
  // 2 and 5, field ends as 5, and with mark set both 2 and 5 are marked.
  for (int v = 0; v <= d.routing.highest_vector && v < kVectors; ++v) {
    const ArrayDescriptor* a = routed_array(d, v);
    if (!a || std::strcmp(a->name, name) != 0) continue;
    field = static_cast<uint16_t>(v);
    if (mark) d.routing.gate_vector_mark[v] = 1;
    found = true;
  }
  return found;
}

// Reads one vector field of rgate: an integer, or an array name. False at the end of the line.
bool rgate_field(Daq& d, char* buf, uint16_t& field, bool mark, int& kind) {
  kind = get_token(d, buf, kTokenChars + 1);
  if (line_ended(kind)) return false;
  if (kind == T_INTEGER) field = static_cast<uint16_t>(token_integer(buf));
  else if (kind == T_NAME) vector_by_name(d, buf, field, mark);
  return true;
}

}  // namespace

// Operands are the vector number, an array name or "off", then optionally gain, uld, lld and
// offset. Example: "v 3 spec 1024 1023 0 0" sets shift 2 and the window 0 to 1023, so a value of
// 2000 sent to vector 3 becomes 500 and is counted in channel 500 if the array is that long.
int vector_command(Daq& d) {
  char buf[kTokenChars + 1];
  int kind = get_token(d, buf);
  if (line_ended(kind)) {
    skip_to_eol(d);
    list_vectors(d);
    return 0;
  }
  if (kind != T_INTEGER) return fail(d, 2, "\nERROR(vector): Vector number not an integer.\n");
  const int32_t n = token_integer(buf);
  if (get_token(d, buf) != T_NAME) return fail(d, 3, "\nERROR(vector): Need name of array.\n");
  // Has to come before n is used as an index into vector_map; the largest number accepted is
  // kVectors - 1.
  if (n < 0 || n >= kVectors) return fail(d, 4, "\nERROR(vector): Vector number too large.\n");
  Routing& r = d.routing;
  // What a run counted into the array the vector led to stays to be saved.
  if (d.acq.acquiring) mark_routed_changed(d);
  if (std::strcmp(buf, "off") == 0) {
    // A negative index makes routed_array return null, so handlers treat the vector as not routed.
    // The array and its settings are untouched.
    r.vector_map[n] = -1;
    skip_to_eol(d);
    return 0;
  }
  // Looked up before anything in the routing changes, so an unknown name leaves the vector leading
  // where it did.
  const int index = find_array(d.store, buf);
  if (index < 0) {
    std::fprintf(d.out(), "\nERROR(vector): Array %s not defined.\n", buf);
    skip_to_eol(d);
    return 5;
  }
  if (n > r.highest_vector) r.highest_vector = static_cast<uint16_t>(n);
  r.vector_map[n] = static_cast<int16_t>(index);
  ArrayDescriptor& a = d.store.array_table[index];

  kind = get_token(d, buf);
  if (kind == T_INTEGER) {
    const int32_t gain = token_integer(buf);
    const int shift = shift_of_gain(gain);
    // The vector is already routed at this point; a refused gain leaves that in place and keeps
    // the array's former cg and shift.
    if (shift < 0) return fail(d, 6, "\nERROR(vector): Invalid conversion gain.");
    a.cg = static_cast<uint16_t>(gain);
    a.shift = static_cast<uint16_t>(shift);
  }
  // The order here is the order on the command line. A token that is not an integer leaves its
  // setting alone and the next token goes to the next setting; the end of the line is tested
  // before each read, so the loop does not run into the following line.
  uint16_t* fields[] = {&a.uld, &a.lld, &a.offset};
  for (uint16_t* field : fields) {
    if (line_ended(kind)) break;
    kind = get_token(d, buf);
    if (kind == T_INTEGER) *field = static_cast<uint16_t>(token_integer(buf));
  }
  skip_to_eol(d);
  return 0;
}

int gate_command(Daq& d) {
  char buf[kTokenChars + 1];
  if (get_token(d, buf) != T_INTEGER) {
    std::fputs("\nGATE   LLD   ULD", d.out());
    for (int i = 0; i < kGates; ++i)
      std::fprintf(d.out(), "\n%4i %5u %5u", i, d.routing.gate_table[i].lld, d.routing.gate_table[i].uld);
    skip_to_eol(d);
    return 0;
  }
  // The unsigned conversion lets one comparison catch negative numbers too: -1 becomes 4294967295
  // and is refused.
  const uint32_t n = static_cast<uint32_t>(token_integer(buf));
  if (n >= static_cast<uint32_t>(kGates)) {
    std::fprintf(d.out(), "\nERROR(gate): Gate number exceeds maximum of %u.", kGates - 1);
    skip_to_eol(d);
    return 1;
  }
  GateEntry& g = d.routing.gate_table[n];
  // With one limit given, lld changes and uld keeps its value. in_gate compares both limits,
  // inclusive, with the channel after shift and offset and not with the raw value.
  if (get_token(d, buf) == T_INTEGER) {
    g.lld = static_cast<uint16_t>(token_integer(buf));
    if (get_token(d, buf) == T_INTEGER) g.uld = static_cast<uint16_t>(token_integer(buf));
  } else {
    std::fputs("\nGATE   LLD   ULD", d.out());
    std::fprintf(d.out(), "\n%4i %5u %5u", static_cast<int>(n), g.lld, g.uld);
  }
  skip_to_eol(d);
  return 0;
}

// Operands are the gate number, lld, uld, then the vectors gv, xv, yv and dv, each a number or an
// array name. With the number alone, the entry is shown if it is in use.
int rgate_command(Daq& d) {
  char buf[kTokenChars + 1];
  Routing& rt = d.routing;
  int kind = get_token(d, buf);
  if (kind != T_INTEGER) {
    if (kind == T_NAME && std::strcmp(buf, "clear") == 0) {
      // The entries themselves are not erased; in_rgate refuses numbers above highest_rgate, which
      // is what puts them out of use.
      rt.highest_rgate = 0;
    } else {
      rgate_header(d);
      for (int i = 1; i <= rt.highest_rgate && i < kRgates; ++i)
        if (rt.rgate_table[i].in_use()) rgate_line(d, i);
      std::fprintf(d.out(), "\n%d rgates defined", rt.highest_rgate);
    }
    skip_to_eol(d);
    return 0;
  }
  const int32_t n = token_integer(buf);
  if (n < 0 || n >= kRgates) {
    std::fprintf(d.out(), "\nERROR(rgate): Gate number exceeds maximum of %u.", kRgates - 1);
    skip_to_eol(d);
    return 1;
  }
  RgateEntry& r = rt.rgate_table[n];
  if (get_token(d, buf) != T_INTEGER) {
    rgate_header(d);
    if (r.in_use()) rgate_line(d, n);
    skip_to_eol(d);
    return 0;
  }
  r.lld = static_cast<uint16_t>(token_integer(buf));
  if (get_token(d, buf) != T_INTEGER) {
    skip_to_eol(d);
    return 0;
  }
  r.uld = static_cast<uint16_t>(token_integer(buf));
  uint16_t* fields[] = {&r.gv, &r.xv, &r.yv};
  for (uint16_t* field : fields) {
    // The pointer comparison is true for gv alone, so a name given for xv or yv does not mark its
    // vectors as gate vectors.
    if (!rgate_field(d, buf, *field, field == &r.gv, kind)) {
      skip_to_eol(d);
      return 0;
    }
  }
  // Reached when gv, xv and yv have all been read, so a shorter line does not extend the range of
  // gates that in_rgate accepts.
  if (n > rt.highest_rgate) rt.highest_rgate = static_cast<uint16_t>(n);
  // The loop has put a third vector into yv, and a missing fourth shows that it was meant as the
  // destination. For "rgate 4 10 20 1 2 3" the loop leaves gv 1, xv 2, yv 3; this turns it into xv
  // 2, yv 2, dv 3. With a fourth vector 7, yv stays 3 and dv is 7.
  if (!rgate_field(d, buf, r.dv, false, kind)) {
    // The three-vector form: gv xv dv.
    r.dv = r.yv;
    r.yv = r.xv;
  }
  skip_to_eol(d);
  return 0;
}

}  // namespace daq
