// tplot NAME [start N] [stop N] [log]: a spectrum in the terminal. The range is checked as
// plot checks it, with plot's messages.
#include "display/tplot.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/daq.h"
#include "display/plot.h"

namespace daq {

namespace {

// The eighths of a character cell, from empty to full.
const char* const kEighths[9] = {" ", "\u2581", "\u2582", "\u2583", "\u2584", "\u2585", "\u2586", "\u2587", "\u2588"};
// Shades of a two-parameter cell, from none to most counts.
const char* const kShades[5] = {" ", "\u2591", "\u2592", "\u2593", "\u2588"};
const char* const kAxis = "\u2500";

// The blank line before the picture, the axis, two lines of figures and the prompt after them.
constexpr int kFooterLines = 5;
constexpr int kMapSide = 64;

double fraction_of(uint32_t count, uint32_t full_scale, bool log) {
  return log ? std::log1p(count) / std::log1p(full_scale) : static_cast<double>(count) / full_scale;
}

// Of steps steps, how many a count reaches: never none for a count above 0, so a single
// count shows above the base line in either scale.
int height_of(uint32_t count, uint32_t full_scale, bool log, int steps) {
  if (count == 0) return 0;
  return std::clamp(static_cast<int>(fraction_of(count, full_scale, log) * steps), 1, steps);
}

// The shade of a two-parameter cell: each of the four covers a quarter of the full scale.
int shade_of(uint32_t count, uint32_t full_scale, bool log) {
  if (count == 0) return 0;
  return std::clamp(static_cast<int>(std::ceil(fraction_of(count, full_scale, log) * 4)), 1, 4);
}

struct Figures {
  uint64_t total = 0;
  int32_t largest_channel = -1;
  uint16_t largest_count = 0;
};

Figures figures_of(const ArrayDescriptor& a, int32_t start, int32_t stop) {
  Figures f;
  for (int32_t c = start; c <= stop && c < a.length; ++c) {
    f.total += a.data[c];
    if (a.data[c] > f.largest_count) {
      f.largest_count = a.data[c];
      f.largest_channel = c;
    }
  }
  return f;
}

void trim_right(std::string& line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
}

[[gnu::format(printf, 2, 3)]] void append(std::string& out, const char* fmt, ...) {
  char line[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  out += line;
}

std::string scale_text(uint32_t full, bool log) {
  return "full scale " + std::to_string(full) + (log ? " (log)" : "");
}

std::string spectrum_picture(const ArrayDescriptor& a, const TplotView& v) {
  const int64_t n = static_cast<int64_t>(v.stop) - v.start + 1;
  const int width = static_cast<int>(std::min<int64_t>(std::max(v.columns, 1), n));
  const int height = std::max(v.rows - kFooterLines, 4);
  // Each column shows the largest count of its channels, so a peak keeps its height.
  std::vector<uint32_t> column(static_cast<size_t>(width), 0);
  for (int c = 0; c < width; ++c) {
    const int32_t from = v.start + static_cast<int32_t>(c * n / width);
    const int32_t to = v.start + static_cast<int32_t>((c + 1) * n / width);
    for (int32_t ch = from; ch < to; ++ch) column[c] = std::max<uint32_t>(column[c], a.data[ch]);
  }
  const Figures f = figures_of(a, v.start, v.stop);
  const uint32_t full = tplot_full_scale(f.largest_count);
  std::vector<int> eighths(static_cast<size_t>(width));
  for (int c = 0; c < width; ++c) eighths[c] = height_of(column[c], full, v.log, height * 8);

  std::string out;
  for (int row = height - 1; row >= 0; --row) {
    std::string line;
    for (int c = 0; c < width; ++c) line += kEighths[std::clamp(eighths[c] - row * 8, 0, 8)];
    trim_right(line);
    out += line + "\n";
  }
  for (int c = 0; c < width; ++c) out += kAxis;
  char per_column[24];
  if (n % width == 0) std::snprintf(per_column, sizeof per_column, "%" PRId64, n / width);
  else std::snprintf(per_column, sizeof per_column, "%.1f", static_cast<double>(n) / width);
  append(out, "\n%s: channels %d-%d, %s per column; %s\n", a.name, v.start, v.stop, per_column,
         scale_text(full, v.log).c_str());
  if (f.largest_channel < 0) append(out, "total 0");
  else append(out, "total %" PRIu64 "; largest channel %d with %u counts", f.total, f.largest_channel, f.largest_count);
  return out;
}

// Channel i is the cell x = i % 64, y = i / 64; y grows upwards, as the display draws it.
std::string map_picture(const ArrayDescriptor& a, const TplotView& v) {
  const Figures f = figures_of(a, v.start, v.stop);
  const uint32_t full = tplot_full_scale(f.largest_count);
  std::string out;
  for (int y = kMapSide - 1; y >= 0; --y) {
    std::string line;
    for (int x = 0; x < kMapSide; ++x) {
      const int32_t i = y * kMapSide + x;
      const uint32_t count = i >= v.start && i <= v.stop && i < a.length ? a.data[i] : 0;
      line += kShades[shade_of(count, full, v.log)];
    }
    trim_right(line);
    out += line + "\n";
  }
  append(out, "%s: channels %d-%d as 64 x 64 cells (x across, y up); %s\n", a.name, v.start, v.stop,
         scale_text(full, v.log).c_str());
  if (f.largest_channel < 0) append(out, "total 0");
  else
    append(out, "total %" PRIu64 "; largest cell x %d y %d (channel %d) with %u counts", f.total,
           f.largest_channel % kMapSide, f.largest_channel / kMapSide, f.largest_channel, f.largest_count);
  return out;
}

int tplot_command(Daq& d) {
  char name[kTokenChars + 1], buf[kTokenChars + 1];
  if (next_operand(d, name) != T_NAME) return command_fail(d, 1, "\nERROR(tplot): Need name of file to plot.\n");
  const int index = find_array(d.store, name);
  if (index < 0 || !d.store.array_table[index].data) return command_fail(d, 2, "\nERROR(tplot): File %s not found.\n", name);
  const ArrayDescriptor& a = d.store.array_table[index];
  // The layout plot would choose: type 1 is the two-parameter picture; a RUMP spectrum is a
  // plain one.
  const uint8_t view_type = static_cast<uint8_t>(a.type == kRump ? 0 : a.type & 0xFF);
  if (view_type == 0 && a.length > 4096) return command_fail(d, 3, "\nERROR(tplot): Length > 4096.\n");

  TplotView v;
  v.stop = a.length - 1;
  for (int kind = next_operand(d, buf); kind != T_EOL && kind != T_EOF; kind = next_operand(d, buf)) {
    if (kind != T_NAME) return command_fail(d, 4, "\nERROR(tplot): Bad option '%s'.\n", buf);
    if (!std::strcmp(buf, "start")) {
      if (next_operand(d, buf) != T_INTEGER) return command_fail(d, 5, "\nERROR(tplot): Bad start channel '%s'.\n", buf);
      v.start = token_integer(buf);
    } else if (!std::strcmp(buf, "stop")) {
      if (next_operand(d, buf) != T_INTEGER) return command_fail(d, 6, "\nERROR(tplot): Bad stop channel '%s'.\n", buf);
      v.stop = token_integer(buf);
    } else if (!std::strcmp(buf, "log")) {
      v.log = true;
    } else {
      return command_fail(d, 9, "\nERROR(tplot): Bad option '%s'.\n", buf);
    }
  }
  if (int failure = check_view_range(d, "tplot", view_type, v.start, v.stop, a.length)) return failure;
  v.start = std::max(v.start, 0);  // as plot does: nothing lies before the first channel

  if (!d.platform.console.terminal_size(v.columns, v.rows)) {
    v.columns = 80;
    v.rows = 24;
  }
  std::fprintf(d.out(), "\n%s", tplot_picture(a, v).c_str());
  skip_to_eol(d);
  return 0;
}

}  // namespace

uint32_t tplot_full_scale(uint32_t largest) {
  uint32_t full = 15;
  while (full < largest && full < 65535) full = full * 2 + 1;
  return full;
}

std::string tplot_picture(const ArrayDescriptor& a, const TplotView& view) {
  return a.type == kSpectrum2D ? map_picture(a, view) : spectrum_picture(a, view);
}

std::span<const Command> tplot_commands() {
  static const Command kCommands[] = {
      {"tplot", tplot_command, true},
  };
  return kCommands;
}

}  // namespace daq
