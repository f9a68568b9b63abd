// The peaks command: the peaks of a one-parameter array found, fitted and listed one line a
// peak, their number left in &return1 and their figures kept for &_peak.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/daq.h"
#include "lang/ops_common.h"
#include "lang/token.h"
#include "peaks/peaks.h"

namespace daq {

// The check for `a.data` matters because the search reads the counts straight through that
// pointer; peaks_command asks here before it takes the length or the name of an array into a
// search.
bool one_parameter_counts(const ArrayDescriptor& a) {
  return a.live() && a.data && a.type != kSpectrum2D && a.type != kDefinition && !is_event_buffer(a.type);
}

// With fewer than two calibration points it returns before writing either output, so a caller may
// read them only after true. A slope of 0.5 and an intercept of 10 turn channel 200 +- 0.4 into
// 110 +- 0.2; the absolute value keeps the uncertainty positive under a falling calibration. The
// calibration's own error is not included.
bool calibrated_energy(const ArrayDescriptor& a, double channel, double dchannel, double& energy, double& denergy) {
  if (a.ndat < 2) return false;
  energy = a.cal_slope * channel + a.cal_intercept;
  denergy = std::fabs(a.cal_slope) * dchannel;
  return std::isfinite(energy) && std::isfinite(denergy);
}

namespace {

// A failure whose message names more than one text.
template <typename... Args>
int fail_with(Daq& d, int number, const char* fmt, Args... args) {
  char text[200];
  std::snprintf(text, sizeof text, fmt, args...);
  return command_fail(d, number, "%s", text);
}

// The script language reads 1e3 as an integer token; the integer conversion would stop at
// its exponent (1e3 would be 1, threshold 1e1 a threshold of 1), so a decimal integer token
// is converted as a decimal number, and only a hexadecimal one (0x1F) as an integer.
bool read_number(Daq& d, double& value) {
  char buf[kTokenChars + 1] = "";
  const int kind = get_token(d, buf);
  if (kind != T_INTEGER && kind != T_FLOATING) return false;
  const bool hexadecimal = kind == T_INTEGER && std::strpbrk(buf, "xX") != nullptr;
  value = hexadecimal ? token_integer(buf) : token_floating(buf);
  return std::isfinite(value);
}

// Only fitted lines advance the number, so it is the N that &_peak takes: peaks_command keeps the
// fitted peaks in this same order. Lines fitted, failed, fitted print as 1, *, 2, and the count
// below gives 2 peaks, 1 not fitted.
void print_table(Daq& d, const ArrayDescriptor& a, const PeakOptions& o, const PeakSearch& s) {
  FILE* out = d.out();
  const bool energies = a.ndat >= 2;
  std::fprintf(out, "Peaks of %s, channels %d to %d (sigma %.2f, threshold %g):\n", a.name, o.start, o.stop, s.sigma,
               o.threshold);
  std::fputs("  #   Centroid      +-     FWHM      +-        Area        +-     Height", out);
  if (energies) std::fputs("      Energy        +-", out);
  std::fputs("  Chi2/n\n", out);
  int number = 0;
  for (const FoundPeak& p : s.lines) {
    if (!p.fitted) {
      std::fprintf(out, "  *  %9.0f  not fitted\n", p.channel);
      continue;
    }
    std::fprintf(out, "%3d %10.2f %7.2f %8.2f %7.2f %11.1f %9.1f %10.1f", ++number, p.centroid, p.dcentroid, p.fwhm(),
                 p.dfwhm(), p.area, p.darea, p.height);
    double e, de;
    if (energies) {
      // The dashes fill the same widths as the figures, so Chi2/n stays in its column when an
      // energy is not finite.
      if (calibrated_energy(a, p.centroid, p.dcentroid, e, de)) std::fprintf(out, " %11.3f %9.3f", e, de);
      else std::fprintf(out, " %11s %9s", "-", "-");
    }
    std::fprintf(out, " %7.2f\n", p.chi2);
  }
  const int missed = static_cast<int>(s.lines.size()) - number;
  std::fprintf(out, "%d peak%s", number, number == 1 ? "" : "s");
  if (missed) std::fprintf(out, ", %d not fitted", missed);
  std::fputc('\n', out);
}

// Reads the array name, then option and value pairs up to the end of the line, and searches only
// once everything has passed. Each refusal returns before `d.peaks` is touched, so &_peak goes on
// answering from the previous successful command. An option given twice takes its last value.
int peaks_command(Daq& d) {
  char name[kTokenChars + 1] = "", word[kTokenChars + 1] = "";
  if (get_token(d, name) != T_NAME) return command_fail(d, 1, "\nERROR(peaks): Need array name.\n");
  const int index = find_live_array(d, name);
  if (index < 0) return command_fail(d, 2, "\nERROR(peaks): array %s not found.\n", name);
  const ArrayDescriptor& a = d.store.array_table[index];
  if (!one_parameter_counts(a))
    return command_fail(d, 3, "\nERROR(peaks): %s is not a one-parameter spectrum.\n", a.name);
  PeakOptions o;
  o.start = 0;
  o.stop = a.length - 1;
  for (;;) {
    // Cleared on each pass so that the message about a bad option cannot show the text of the
    // token before it.
    word[0] = '\0';
    const int kind = get_token(d, word);
    if (kind == T_EOL || kind == T_EOF) break;
    double value = 0;
    const bool channel = !std::strcmp(word, "start") || !std::strcmp(word, "stop");
    if (kind != T_NAME || !(channel || !std::strcmp(word, "sigma") || !std::strcmp(word, "threshold")))
      return command_fail(d, 4, "\nERROR(peaks): %s is not an option (start, stop, sigma, threshold).\n", word);
    if (!read_number(d, value)) {
      if (channel) return command_fail(d, 5, "\nERROR(peaks): %s needs a channel number.\n", word);
      return command_fail(d, 5, "\nERROR(peaks): %s needs a number.\n", word);
    }
    if (channel) {
      // Fractions are refused and the size is bounded while the value is still a double, before
      // the conversion to int32_t. So 1e3 is accepted as channel 1000 and 10.5 is refused. The
      // array's own length is checked after the loop.
      if (value < 0 || value != std::floor(value) || value > kMaxArrayLength)
        return command_fail(d, 5, "\nERROR(peaks): %s needs a channel number.\n", word);
      (word[2] == 'a' ? o.start : o.stop) = static_cast<int32_t>(value);
    } else if (word[0] == 's') {
      // An explicit 0 is refused too; the width is estimated only when the option is left out and
      // `o.sigma` keeps its default of 0.
      if (value < kMinPeakSigma || value > kMaxPeakSigma)
        return command_fail(d, 8, "\nERROR(peaks): sigma must be a width from 0.7 to 2000 channels.\n");
      o.sigma = value;
    } else {
      if (value <= 0 || value > 1000)
        return command_fail(d, 9, "\nERROR(peaks): threshold must be above 0 and at most 1000.\n");
      o.threshold = value;
    }
  }
  // The range is judged after all options are read, so start and stop may come in either order.
  // Both ends are inclusive: 1024 channels allow at most 1023, and start equal to stop passes as a
  // range of one channel.
  if (o.start >= a.length || o.stop >= a.length)
    return fail_with(d, 6, "\nERROR(peaks): the range reaches past the end of %s (channels 0 to %d).\n", a.name,
                     static_cast<int>(a.length - 1));
  if (o.start > o.stop)
    return fail_with(d, 7, "\nERROR(peaks): empty range: start %d is above stop %d.\n", static_cast<int>(o.start),
                     static_cast<int>(o.stop));

  const PeakSearch s = find_peaks(a.data, a.length, o);
  // The name and calibration are copied, not referred to, so &_peak gives energies as they stood
  // at this search even if the array is recalibrated later. A search that finds nothing still
  // replaces the old list, leaving it empty and &return1 at 0.
  Peaks& kept = d.peaks;
  kept.array = a.name;
  kept.calibrated = a.ndat >= 2;
  kept.cal_slope = a.cal_slope;
  kept.cal_intercept = a.cal_intercept;
  kept.last.clear();
  for (const FoundPeak& p : s.lines)
    if (p.fitted) kept.last.push_back({p.centroid, p.dcentroid, p.fwhm(), p.dfwhm(), p.area, p.darea});
  d.store.return1 = static_cast<int32_t>(kept.last.size());
  if (s.lines.empty()) std::fprintf(d.out(), "No peak found in %s, channels %d to %d.\n", a.name, o.start, o.stop);
  else print_table(d, a, o, s);
  return 0;
}

// `message` is itself the format and takes at most one text; a message without "%s" simply ignores
// `arg`. `last` is the operand read last, from which end_line finishes the line.
int refuse(Daq& d, const Operand& last, const char* message, const char* arg = "") {
  std::fprintf(d.out(), message, arg);
  return end_line(d, last);
}

// &_peak N WHAT: a figure of peak N of the last peaks command, in the significant-digit form.
int peak_op(Daq& d, char* buf, size_t cap) {
  Operand number, what;
  if (read_operand(d, number) != T_INTEGER) return refuse(d, number, "\nERROR(Token): &_peak needs a peak number.\n");
  // The position of each name is the case number in the switch below, so the two must be changed
  // together.
  static const char* const kWhat[] = {"centroid", "dcentroid", "fwhm", "dfwhm", "area", "darea", "energy", "denergy"};
  // Stays -1 both for an operand that is not a name and for an unknown name, so one message serves
  // both.
  int which = -1;
  if (read_operand(d, what) == T_NAME)
    for (int k = 0; k < 8; ++k)
      if (!std::strcmp(what.text, kWhat[k])) which = k;
  if (which < 0)
    return refuse(d, what,
                  "\nERROR(Token): &_peak needs centroid, dcentroid, fwhm, dfwhm, area, darea, energy or denergy.\n");
  const Peaks& kept = d.peaks;
  const int32_t n = token_integer(number.text);
  const int count = static_cast<int>(kept.last.size());
  // Peaks count from 1: with three kept, 0 and 4 are refused, and 3 reads index 2. After an empty
  // search every N is refused here.
  if (n < 1 || n > count) {
    char text[120];
    std::snprintf(text, sizeof text, "\nERROR(Token): &_peak %ld: the last peaks command found %d.\n",
                  static_cast<long>(n), count);
    return refuse(d, what, "%s", text);
  }
  const PeakFigures& p = kept.last[n - 1];
  double value = 0;
  switch (which) {
    case 0: value = p.centroid; break;
    case 1: value = p.dcentroid; break;
    case 2: value = p.fwhm; break;
    case 3: value = p.dfwhm; break;
    case 4: value = p.area; break;
    case 5: value = p.darea; break;
    // Only 6 (energy) and 7 (denergy) arrive here. Both use the calibration kept with the peaks,
    // not the array's present one.
    default:
      if (!kept.calibrated)
        return refuse(d, what, "\nERROR(Token): &_peak energy: %s had no calibration.\n", kept.array.c_str());
      value = which == 6 ? kept.cal_slope * p.centroid + kept.cal_intercept : std::fabs(kept.cal_slope) * p.dcentroid;
  }
  // A figure is given as the script language's floating-point number: one beyond its range
  // (an energy through a calibration far out) is said so, never given as an infinity.
  if (!std::isfinite(static_cast<float>(value))) {
    char text[120];
    std::snprintf(text, sizeof text, "\nERROR(Token): &_peak %ld %s is beyond the range of a number.\n",
                  static_cast<long>(n), kWhat[which]);
    return refuse(d, what, "%s", text);
  }
  format_significant(buf, cap, static_cast<float>(value), d.script.precision);
  return T_FLOATING;
}

}  // namespace

// The table is static because the span only points at it and must stay valid after the return; the
// same holds for peaks_ops.
std::span<const Command> peaks_commands() {
  static const Command table[] = {
      {"peaks", peaks_command, true},
  };
  return table;
}

std::span<const Op> peaks_ops() {
  static const Op table[] = {
      {"_peak", peak_op},
  };
  return table;
}

}  // namespace daq
