// Pictures of the display at every return of plot, when DAQ_SNAPSHOT names a file pattern
// with one integer conversion ("shot-%03d.png"): the visible page as the framebuffer holds it.
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/plot.h"
#include "platform/png_file.h"

namespace daq {

namespace {

// Exactly one integer conversion (flags, width and precision allowed, no length modifier)
// and otherwise only "%%": the pattern then cannot make the formatting read anything but the
// one number it is given.
bool one_integer_conversion(const char* p) {
  int conversions = 0;
  for (; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    if (!*p || !std::strchr("diouxX", *p)) return false;
    ++conversions;
  }
  return conversions == 1;
}

}  // namespace

void write_snapshot(Daq& d) {
  const char* pattern = std::getenv("DAQ_SNAPSHOT");
  if (!pattern || !*pattern) return;
  Display& disp = d.display;
  FILE* con = d.console_out();
  if (!one_integer_conversion(pattern)) {
    if (!disp.snapshot_pattern_refused)
      std::fprintf(con, "\nERROR(plot): DAQ_SNAPSHOT '%s' needs exactly one integer conversion, as in shot-%%03d.png; no pictures are written.\n",
                   pattern);
    disp.snapshot_pattern_refused = true;
    return;
  }
  char path[4096];
  std::snprintf(path, sizeof path, pattern, disp.snapshot_number++);
  const Graphics& g = d.platform.video.graphics;
  std::string error;
  if (!write_png(path, g.page_pixels(g.visual_page()), Graphics::kWidth, g.height(), error))
    std::fprintf(con, "\nERROR(plot): Picture %s not written: %s\n", path, error.c_str());
}

}  // namespace daq
