// Pictures of the display at every return of plot, when DAQ_SNAPSHOT names a file pattern
// with one integer conversion ("shot-%03d.png"): the visible page as the framebuffer holds it,
// numbered on from the pictures already in the folder.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "display/plot.h"
#include "platform/png_file.h"

namespace daq {

namespace {

// Exactly one integer conversion (flags, width and precision allowed, no length modifier)
// and otherwise only "%%": the pattern then cannot make the formatting read anything but the
// one number it is given. Where the conversion starts and ends is set.
bool one_integer_conversion(const char* pattern, size_t& from, size_t& to) {
  int conversions = 0;
  for (const char* p = pattern; *p; ++p) {
    if (*p != '%') continue;
    const char* start = p++;
    if (*p == '%') continue;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    if (!*p || !std::strchr("diouxX", *p)) return false;
    from = static_cast<size_t>(start - pattern);
    to = static_cast<size_t>(p + 1 - pattern);
    ++conversions;
  }
  return conversions == 1;
}

std::string path_of(const char* pattern, int number) {
  char path[4096];
  std::snprintf(path, sizeof path, pattern, number);
  return path;
}

// Literal text of the pattern with "%%" as "%".
std::string literal(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
  }
  return out;
}

// One past the highest number of the pictures the pattern names in its folder, so that a
// session goes on after the pictures of an earlier one (0 when there are none). A name counts
// when the pattern given its number spells it exactly. With the number in a folder's name,
// the first number whose picture is not there.
int first_free_number(const char* pattern, size_t from, size_t to) {
  const std::string p = pattern;
  const size_t slash = p.rfind('/');
  if (slash != std::string::npos && slash > from) {
    int n = 0;
    while (n < INT_MAX && std::filesystem::exists(path_of(pattern, n))) ++n;
    return n;
  }
  const std::string folder = slash == std::string::npos ? "" : literal(p.substr(0, slash + 1));
  const std::string before = literal(p.substr(slash == std::string::npos ? 0 : slash + 1, from - (slash + 1)));
  const std::string after = literal(p.substr(to));
  const char kind = p[to - 1];
  const int base = kind == 'o' ? 8 : kind == 'x' || kind == 'X' ? 16 : 10;
  int next = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= before.size() + after.size() || name.compare(0, before.size(), before) != 0 ||
        name.compare(name.size() - after.size(), after.size(), after) != 0)
      continue;
    const std::string middle = name.substr(before.size(), name.size() - before.size() - after.size());
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(middle.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || n < 0 || n >= INT_MAX) continue;
    if (path_of(pattern, static_cast<int>(n)) != folder + name) continue;
    next = std::max(next, static_cast<int>(n) + 1);
  }
  return next;
}

}  // namespace

void write_snapshot(Daq& d) {
  const char* pattern = std::getenv("DAQ_SNAPSHOT");
  if (!pattern || !*pattern) return;
  Display& disp = d.display;
  FILE* con = d.console_out();
  size_t from = 0, to = 0;
  if (!one_integer_conversion(pattern, from, to)) {
    if (!disp.snapshot_pattern_refused)
      std::fprintf(con, "\nERROR(plot): DAQ_SNAPSHOT '%s' needs exactly one integer conversion, as in shot-%%03d.png; no pictures are written.\n",
                   pattern);
    disp.snapshot_pattern_refused = true;
    return;
  }
  // The folder is looked at once, and again when a picture of that number has appeared since
  // (another session writing there): no picture replaces another.
  if (!disp.snapshot_numbered || std::filesystem::exists(path_of(pattern, disp.snapshot_number))) {
    disp.snapshot_number = std::max(disp.snapshot_number, first_free_number(pattern, from, to));
    disp.snapshot_numbered = true;
  }
  const std::string path = path_of(pattern, disp.snapshot_number++);
  const Graphics& g = d.platform.video.graphics;
  std::string error;
  if (!write_png(path, g.page_pixels(g.visual_page()), Graphics::kWidth, g.height(), error))
    std::fprintf(con, "\nERROR(plot): Picture %s not written: %s\n", path.c_str(), error.c_str());
}

}  // namespace daq
