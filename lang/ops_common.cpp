// Shared pieces of the "&" operations.
#include "lang/ops_common.h"

#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <climits>
#include <system_error>
#include <cstdlib>
#include <cstring>

#include "app/daq.h"

namespace daq {

namespace {
// Digits only: the common variable number, converted without the C library's locale work.
bool is_plain_number(const char* t) {
  if (!*t) return false;
  for (; *t; ++t)
    if (*t < '0' || *t > '9') return false;
  return true;
}
}  // namespace

int read_operand(Daq& d, Operand& o) {
  o.text[0] = '\0';
  o.kind = get_token(d, o.text);
  return o.kind;
}

int end_line(Daq& d, int last_kind) {
  char dropped[kTokenChars + 1];
  while (last_kind != T_EOL && last_kind != T_EOF) last_kind = get_token(d, dropped);
  return last_kind;
}

int end_line(Daq& d, const Operand& last) { return end_line(d, last.kind); }

char* var_text(Daq& d, VarRef v) { return d.vars.var_value[v.level][v.slot]; }
int var_kind(Daq& d, VarRef v) { return d.vars.var_kind[v.level][v.slot]; }
void store_var(Daq& d, VarRef v, const char* text, int kind) {
  set_var(d.vars, v.level, v.slot, text, kind);
}

// The decimal text of a 16-bit value, built in a register two digits at a time from a table:
// the field is written with one store and read back with one load, never with a load of
// bytes stored one by one.
uint64_t decimal_word(int16_t value) {
  static constexpr auto kPairs = [] {
    std::array<uint64_t, 100> t{};
    for (unsigned i = 0; i < 100; ++i) t[i] = ('0' + i / 10) | ('0' + i % 10) << 8;
    return t;
  }();
  const unsigned u = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  uint64_t digits;  // the first character in the lowest byte
  if (u < 10) digits = '0' + u;
  else if (u < 100) digits = kPairs[u];
  else if (u < 1000) digits = ('0' + u / 100) | kPairs[u % 100] << 8;
  else if (u < 10000) digits = kPairs[u / 100] | kPairs[u % 100] << 16;
  else digits = ('0' + u / 10000) | kPairs[u / 100 % 100] << 8 | kPairs[u % 100] << 24;
  uint64_t word = value < 0 ? '-' | digits << 8 : digits;
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

void write_stale_texts(ScriptVars& vars) {
  for (int i = 0; i < vars.stale_count; ++i) {
    const int n = vars.stale_slots[i];
    write_stale(var_slot(vars, {n / kVarSlots, n % kVarSlots}));
    vars.kept[n / kVarSlots][n % kVarSlots].listed = false;
  }
  vars.stale_count = 0;
}

bool numbered_slot(const Daq& d, const char* number_text, VarRef& v) {
  // Level and slot are worked out in a wide type: a number of any size names no slot rather
  // than wrapping round to one (or to a level in front of the table).
  long long n;
  if (!is_plain_number(number_text)) n = std::strtoll(number_text, nullptr, 10);
  else if (std::from_chars(number_text, number_text + std::strlen(number_text), n).ec != std::errc{}) n = LLONG_MAX;
  long long level = d.interp.level, slot = n;
  if (n > 99) {
    level = n / 100 - 1;
    slot = n % 100;
  }
  if (n < 0 || slot >= d.vars.var_count || level > kMaxLevel) return false;
  v = {static_cast<int>(level), static_cast<int>(slot)};
  return true;
}

bool named_slot(Daq& d, const char* name, VarRef& v) {
  const ScriptVars& s = d.vars;
  int level = d.interp.level;
  for (int i = 0; i < kVarSlots; ++i)
    if (std::strcmp(s.var_name[level][i], name) == 0) {
      v = {level, i};
      return true;
    }
  for (int i = kVarSlots - 1; i >= 1; --i)
    if (std::strcmp(s.var_name[0][i], name) == 0) {
      v = {0, i};
      return true;
    }
  return false;
}

bool read_ampersand(Daq& d, Destination& dest) {
  Interp& r = d.interp;
  bool saved = r.symbol_mode;
  r.symbol_mode = true;
  read_operand(d, dest.token);
  r.symbol_mode = saved;
  dest.status = DestStatus::kNoAmpersand;
  return dest.token.kind == T_AMP;
}

DestStatus resolve_variable(Daq& d, const Operand& token, VarRef& ref) {
  if (token.kind == T_INTEGER) return numbered_slot(d, token.text, ref) ? DestStatus::kOk : DestStatus::kOutOfRange;
  if (token.kind == T_NAME) return named_slot(d, token.text, ref) ? DestStatus::kOk : DestStatus::kUnknownName;
  return DestStatus::kWrongKind;
}

void read_variable(Daq& d, Destination& dest) {
  read_operand(d, dest.token);
  dest.status = resolve_variable(d, dest.token, dest.ref);
}

Destination read_destination(Daq& d) {
  Destination dest;
  if (read_ampersand(d, dest)) read_variable(d, dest);
  return dest;
}

const char* token_spelling(const Operand& o) { return is_special_symbol(o.kind) ? symbol_spelling(o.kind) : o.text; }

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }
const char* skip_blanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}
}  // namespace

double leading_number(const char* text) {
  const char* p = skip_blanks(text);
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  const char* start = p;
  while (is_digit(*p)) ++p;
  const char* whole_end = p;
  const bool fraction = *p == '.';
  if (fraction) {
    ++p;
    while (is_digit(*p)) ++p;
  }
  if (p - start == (fraction ? 1 : 0)) return 0;  // no digits at all
  bool exponent = false;
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    if (*e == '+' || *e == '-') ++e;
    if (is_digit(*e)) {
      exponent = true;
      for (p = e; is_digit(*p);) ++p;
    }
  }
  double value = 0;
  if (!fraction && !exponent && whole_end - start <= 15) {
    // A plain integer, the common case of counters and limits, is exact without parsing.
    long long whole = 0;
    for (const char* q = start; q < whole_end; ++q) whole = whole * 10 + (*q - '0');
    value = static_cast<double>(whole);
  } else {
    std::from_chars(start, p, value);  // out of range leaves 0
  }
  return negative ? -value : value;
}

int16_t int16_value(const char* text) {
  const char* p = skip_blanks(text);
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p == '0' && (p[1] == 'x' || p[1] == 'X')) ++p;
  int base = 10;
  if ((*p == 'x' || *p == 'X') && std::isxdigit(static_cast<unsigned char>(p[1]))) {
    base = 16;
    ++p;
  }
  unsigned long long v = 0;
  const char* end = p;
  while (*end && (base == 16 ? std::isxdigit(static_cast<unsigned char>(*end)) : is_digit(*end))) ++end;
  // Beyond 64 bits the value is held at the limit, as the C library's conversion does.
  auto r = std::from_chars(p, end, v, base);
  if (r.ec == std::errc::result_out_of_range || v > static_cast<unsigned long long>(INT64_MAX))
    v = negative ? static_cast<unsigned long long>(INT64_MAX) + 1 : static_cast<unsigned long long>(INT64_MAX);
  if (negative) v = 0 - v;
  return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
}

long auto_base_value(const char* text) { return std::strtol(text, nullptr, 0); }

void format_int(char* out, size_t cap, long value) {
  char tmp[24];
  auto r = std::to_chars(tmp, tmp + sizeof tmp, value);
  *r.ptr = '\0';
  set_result(out, cap, tmp);
}

void format_significant(char* out, size_t cap, float value, int digits) {
  char tmp[48];
  std::snprintf(tmp, sizeof tmp, "%.*g", digits, static_cast<double>(value));
  set_result(out, cap, tmp);
}

int value_result(char* buf, size_t cap, const char* text, int kind) {
  set_result(buf, cap, text);
  return kind;
}

int int_result(char* buf, size_t cap, long value) {
  format_int(buf, cap, value);
  return T_INTEGER;
}

int find_live_array(Daq& d, const char* name) {
  if (!name[0]) return -1;
  return find_array(d.store, name);
}

}  // namespace daq
