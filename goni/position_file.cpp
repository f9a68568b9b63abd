#include "goni/position_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/daq.h"
#include "files/safe_file.h"
#include "platform/paths.h"
#include "platform/dos_text.h"
#include "platform/peer_file.h"

namespace daq {

namespace {

// A position file is a line of numbers; anything much longer is not one.
constexpr size_t kMaxPositionFileBytes = 64 * 1024;

// Reads the numbers of a position file as "%ld" reads them: white space, an optional sign
// and digits. Values are checked against the field they go into.
struct NumberReader {
  const std::string& text;
  size_t at = 0;
  int line = 1;

  enum Result { kNumber, kNotANumber, kOutOfRange };
  // Sets value only on kNumber. The spelling is also set on kOutOfRange, for the message, but not
  // on kNotANumber, which covers the end of the text and a sign without digits.
  Result next(int64_t lo, int64_t hi, int64_t& value, std::string& spelling) {
    for (; at < text.size() && std::strchr(" \t\n\r\f\v", text[at]); ++at)
      if (text[at] == '\n') ++line;
    size_t start = at;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    size_t digits = at;
    int64_t v = 0;
    bool too_big = false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      // Stops adding before the 64-bit value could overflow, yet goes on over the remaining
      // digits, so that the spelling shows the whole number.
      if (v > (INT64_MAX - 9) / 10) too_big = true;
      else v = v * 10 + (text[at] - '0');
    }
    if (at == digits) return kNotANumber;
    spelling = text.substr(start, at - start);
    if (text[start] == '-') v = -v;
    if (too_big || v < lo || v > hi) return kOutOfRange;
    value = v;
    return kNumber;
  }
};

}  // namespace

namespace {

HostPath position_file() { return find_host_path(system_dir().path + "/gonipos.dat"); }

}  // namespace

std::string position_file_path() { return position_file().path; }

void read_position_file(Daq& d) {
  Goni& g = d.goni;
  HostPath found = position_file();
  std::string text;
  bool cut = false;
  if (!found.ok() || !read_dos_text_file(found.path, text, kMaxPositionFileBytes, &cut)) {
    std::fputs("\nCannot open input file.", d.console_out());
    if (!found.ok()) report_clash(d.console_out(), "goni", found);
    return;
  }
  // Six positions, then the axis and the steps of the last move, each within its field. The
  // last move is undone by its negation (restore), so its steps stop one short of INT32_MIN.
  struct Field {
    int64_t lo, hi;
  } fields[kGoniAxes + 2];
  for (int i = 0; i < kGoniAxes; ++i) fields[i] = {INT32_MIN, INT32_MAX};
  fields[kGoniAxes] = {INT16_MIN, INT16_MAX};
  fields[kGoniAxes + 1] = {-INT32_MAX, INT32_MAX};
  int64_t values[kGoniAxes + 2];
  NumberReader numbers{text};
  for (int i = 0; i < kGoniAxes + 2; ++i) {
    std::string spelling;
    NumberReader::Result r = numbers.next(fields[i].lo, fields[i].hi, values[i], spelling);
    if (r == NumberReader::kNumber && !cut) continue;
    std::fputs("\nCannot read input file.", d.console_out());
    if (r == NumberReader::kOutOfRange)
      std::fprintf(d.console_out(), "\n%s line %d: %s does not fit; the positions are kept.", found.path.c_str(),
                   numbers.line, spelling.c_str());
    return;
  }
  for (int i = 0; i < kGoniAxes; ++i) g.goni_position[i] = static_cast<int32_t>(values[i]);
  g.goni_last_axis = static_cast<int16_t>(values[kGoniAxes]);
  g.goni_steps = static_cast<int32_t>(values[kGoniAxes + 1]);
}

void write_position_file(Daq& d) {
  const Goni& g = d.goni;
  ::mkdir(daq_root().c_str(), 0777);
  ::mkdir(system_dir().path.c_str(), 0777);
  HostPath found = position_file();
  SafeFile out(&d.platform);
  if (!found.ok() || !out.open(found.path, true)) {
    std::fputs("\nCannot open output file.", d.console_out());
    if (!found.ok()) report_clash(d.console_out(), "goni", found);
    else std::fprintf(d.console_out(), "\n             Error %d (%s)\n", out.error(), peer_error_text(out.error()));
    return;
  }
  for (int32_t p : g.goni_position) std::fprintf(out.file(), "%ld ", static_cast<long>(p));
  std::fprintf(out.file(), "\n %d %ld", g.goni_axis, static_cast<long>(g.goni_steps));
  if (!out.commit()) {
    // The old file stays whole; the positions are still in memory.
    std::fprintf(d.console_out(), "\nCannot write output file %s", found.path.c_str());
    std::fprintf(d.console_out(), "\n             Error %d (%s)\n", out.error(), peer_error_text(out.error()));
  }
}

}  // namespace daq
