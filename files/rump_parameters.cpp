// The RUMP parameters command: the name of a RUMP-type array typed as the command word,
// followed by options that set its header or show it.
#include <cmath>
#include <cstring>
#include <strings.h>

#include "app/daq.h"
#include "files/files.h"
#include "files/rump_format.h"

namespace daq {

namespace {

struct Element {
  const char* symbol;
  float mass;
};

// Indexed by atomic number.
constexpr Element kElements[] = {
    {"", 0.0f},       {"H", 1.00794f},  {"He", 4.002602f}, {"Li", 6.941f},     {"Be", 9.012182f}, {"B", 10.811f},
    {"C", 12.011f},   {"N", 14.00674f}, {"O", 15.994f},    {"F", 18.998403f}, {"Ne", 20.1797f},
};
// The highest index in kElements, kept by hand. set_beam searches up to it and show checks beam_z
// against it, so it must change together with the table: too large a value reads past the end.
constexpr int kLastElement = 10;

// Other values can be in a header, because the file reader stores the low 16 bits of a geometry
// record unchecked; they show as a question mark.
const char* geometry_name(int16_t g) {
  switch (g) {
    case -1: return "General";
    case 0: return "Cornell";
    case 1: return "IBM";
  }
  return "?";
}

bool is_number(int kind) { return kind == T_INTEGER || kind == T_FLOATING; }

// "beam": [mass number][symbol][+ or - ...][charge number], as in 4He++, 12C+3 or He-.
void set_beam(RumpHeader& h, const char* ion) {
  const char* p = ion;
  // Each buffer is zeroed and one longer than its loop can fill, so the text always ends in a
  // terminator.
  char mass_text[4] = {}, symbol[3] = {}, charge_text[4] = {};
  for (int i = 0; i < 3 && std::isdigit(static_cast<unsigned char>(*p)); ++i) mass_text[i] = *p++;
  for (int i = 0; i < 2 && std::isalpha(static_cast<unsigned char>(*p)); ++i) symbol[i] = *p++;
  int signs = 0;
  for (; *p == '+' || *p == '-'; ++p) signs += *p == '+' ? 1 : -1;
  if (signs == 0) signs = 1;
  for (int i = 0; i < 3 && std::isdigit(static_cast<unsigned char>(*p)); ++i) charge_text[i] = *p++;

  // Starts at 1 because the empty symbol at index 0 would match an ion typed without letters. The
  // comparison ignores case, so HE finds helium.
  int z = 1;
  while (z <= kLastElement && strcasecmp(symbol, kElements[z].symbol) != 0) ++z;
  if (z > kLastElement) return;  // not an ion the table knows: nothing changes
  h.beam_z = static_cast<int16_t>(z);
  float table_mass = kElements[z].mass;
  int mass_number = std::atoi(mass_text);
  // A typed mass number counts only when it differs from the truncated table mass: 4He keeps
  // 4.002602, while 3He stores 3.0 and 7Li stores 7.0, since 6.941 truncates to 6.
  h.beam_mass = mass_text[0] && mass_number != static_cast<int>(table_mass) ? static_cast<float>(mass_number) : table_mass;
  // Signs add up and a charge number multiplies the sum: 4He++ gives 2, 12C+3 gives 3 * 1 = 3, He-
  // gives -1, and no sign gives 1.
  h.charge_state = static_cast<int16_t>(charge_text[0] ? std::atoi(charge_text) * signs : signs);
}

void show(Daq& d, const ArrayDescriptor& a, const RumpHeader& h) {
  char ion[10];
  // The mass may come from a file, and converting a NaN or a float beyond the range of int is
  // undefined, so such values show as 0. The limit also means at most six digits and a sign, which
  // with a two-letter symbol just fits ion.
  int mass = std::isfinite(h.beam_mass) && std::fabs(h.beam_mass) < 1e6f ? static_cast<int>(h.beam_mass) : 0;
  const char* symbol = h.beam_z >= 1 && h.beam_z <= kLastElement ? kElements[h.beam_z].symbol : "?";
  int n = std::snprintf(ion, sizeof ion, "%1d%s", mass, symbol);
  // Adds one + for each unit of charge while there is room for the terminator: a charge of 2 turns
  // 4He into 4He++, and a very large charge_state stops at nine characters.
  for (int q = 0; q < h.charge_state && n < static_cast<int>(sizeof ion) - 1; ++q) ion[n++] = '+';
  ion[n < static_cast<int>(sizeof ion) ? n : sizeof ion - 1] = '\0';
  std::fprintf(d.out(),
               "Filename:    %s\nIdentifier:  %s\nLTCT Text:   %s\nDate:        %s\nBeam:       %6.3f MeV   %7s% 7.2f "
               "uCoul  @ %5.2f nA\n",
               h.filename, h.identifier, h.ltct, h.date, h.e0, ion, h.charge, h.current);
  std::fprintf(d.out(),
               "Geometry:   %7s  \t\tTheta: %6.1f  Phi: %6.1f  Psi: %6.1f\nMCA:         Econv: %7.3f  %7.3f  First "
               "chan: %4.1f  NPT: %4ld\nDetector:    FWHM: %4.1f keV   Omega: %5.3f\nCorrection:  %6.4f\n",
               geometry_name(h.geometry), h.theta, h.phi, h.psi, h.econv, h.econv_offset, h.first_channel,
               static_cast<long>(a.length), h.fwhm, h.omega, h.correction);
}

// The pointer to member lets one branch of the command fill any float field, so a further option
// of this kind needs only a row in kNumbers. word2 is a second spelling or null; the %s in message
// receives the token that was refused.
struct NumberOption {
  const char* word;
  const char* word2;
  float RumpHeader::*field;
  const char* message;
  int failure;
};

constexpr NumberOption kNumbers[] = {
    {"mev", nullptr, &RumpHeader::e0, "\nERROR: (E0) Need Numerical Value %s.\n", 5},
    {"charge", "char", &RumpHeader::charge, "\nERROR: (Charge) Need Numerical Value %s.\n", 7},
    {"current", "curr", &RumpHeader::current, "\nERROR: (Current) Need Numerical Value %s.\n", 8},
    {"fwhm", nullptr, &RumpHeader::fwhm, "\nERROR: (FWHM) Need Numerical Value %s.\n", 10},
    {"phi", nullptr, &RumpHeader::phi, "\nERROR: (Phi) Need Numerical Value %s.\n", 12},
    {"theta", "the", &RumpHeader::theta, "\nERROR: (Theta) Need Numerical Value %s.\n", 13},
    {"psi", nullptr, &RumpHeader::psi, "\nERROR: (Psi) Need Numerical Value %s.\n", 14},
    {"omega", nullptr, &RumpHeader::omega, "\nERROR: (Omega) Need Numerical Value %s.\n", 15},
};

struct TextOption {
  const char* word;
  char (RumpHeader::*field)[80];
  const char* message;
  int failure;
};

constexpr TextOption kTexts[] = {
    {"filename", &RumpHeader::filename, "\nERROR(Rump): Bad File Name %s.\n", 19},
    {"date", &RumpHeader::date, "\nERROR(Rump): Bad Date String %s.\n", 20},
    {"ltct", &RumpHeader::ltct, "\nERROR(Rump): Bad Live/Dead Time Text %s.\n", 21},
    {"id", &RumpHeader::identifier, "\nERROR(Rump): Bad Identifier Text %s.\n", 22},
};

}  // namespace

// Options take effect one by one as they are read, so those before a bad one stay in the header.
// With no live RUMP-type array selected the line is skipped and the answer is 0.
int rump_parameters_command(Daq& d) {
  int target = d.interp.current_rump_array;
  ArrayDescriptor* a = target >= 0 && target < d.store.array_count ? &d.store.array_table[target] : nullptr;
  if (!a || !a->live() || a->type != kRump) {
    skip_to_eol(d);
    return 0;
  }
  if (!a->rump_header && !allocate_rump_header(*a))
    return command_fail(d, 12, "\nERROR(get): Not enough memory rump header.\n", "");
  RumpHeader& h = *a->rump_header;
  char buf[kTokenChars + 1];
  for (int kind = next_operand(d, buf); kind != T_EOL && kind != T_EOF; kind = next_operand(d, buf)) {
    if (kind != T_NAME) return command_fail(d, 4, "\nERROR(rump): Bad option '%s'\n", buf);
    const NumberOption* number = nullptr;
    // Both tables are searched before another token is read, because buf is then overwritten with
    // the option's value; number and text point into the tables and outlast that.
    for (const NumberOption& o : kNumbers)
      if (!std::strcmp(buf, o.word) || (o.word2 && !std::strcmp(buf, o.word2))) number = &o;
    const TextOption* text = nullptr;
    for (const TextOption& o : kTexts)
      if (!std::strcmp(buf, o.word)) text = &o;

    if (number) {
      if (!is_number(next_operand(d, buf))) return command_fail(d, number->failure, number->message, buf);
      h.*number->field = static_cast<float>(token_floating(buf));
    } else if (text) {
      if (next_operand(d, buf) != T_NAME) return command_fail(d, text->failure, text->message, buf);
      copy_header_text(h.*text->field, buf);
    } else if (!std::strcmp(buf, "conversion") || !std::strcmp(buf, "conv")) {
      if (!is_number(next_operand(d, buf))) return command_fail(d, 8, "\nERROR: (Conv) Need Numerical Value %s.\n", buf);
      h.econv = static_cast<float>(token_floating(buf));
      if (!is_number(next_operand(d, buf))) return command_fail(d, 9, "\nERROR: (Conv) requires conversion and offset.\n", "");
      h.econv_offset = static_cast<float>(token_floating(buf));
    } else if (!std::strcmp(buf, "geom")) {
      int operand = next_operand(d, buf);
      // Only an integer changes the field, but the range check below runs whatever the operand
      // was: geom 5 falls back to 1, and geom with nothing after it leaves a stored 0 as it is.
      if (operand == T_INTEGER) h.geometry = static_cast<int16_t>(token_integer(buf));
      if (h.geometry < -1 || h.geometry > 1) {
        h.geometry = 1;
        std::fprintf(d.out(), "\nERROR: bad option number %s.\n", buf);
        std::fputs("Geometry defaulted to (1) IBM\n", d.out());
      }
      if (operand == T_EOL || operand == T_EOF) break;  // the line has ended with it
    } else if (!std::strcmp(buf, "beam")) {
      if (next_operand(d, buf) != T_NAME) return command_fail(d, 16, "\nERROR: bad option number %s.\n", buf);
      set_beam(h, buf);
    } else if (!std::strcmp(buf, "show")) {
      show(d, *a, h);
    } else {
      return command_fail(d, 18, "\nERROR(Rump): Bad option %s.\n", buf);
    }
  }
  return 0;
}

}  // namespace daq
