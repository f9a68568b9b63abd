#pragma once
// A fresh headless system for display tests: arrays made by commands, keys fed as whole BIOS
// codes, the framebuffer inspected pixel by pixel.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "display/plot.h"
#include "support/test_daq.h"

namespace daq::test {

struct DisplayDaq : TestDaq {
  explicit DisplayDaq(std::string input = {}) : TestDaq(std::move(input)) { d.platform.video.force_headless(); }

  // Keys the next display reads, in order, before anything of the input text.
  void keys(std::initializer_list<int> codes) {
    for (int c : codes) d.platform.console.push_key(c);
  }
  ArrayDescriptor& array(const char* name) { return d.store.array_table[find_array(d.store, name)]; }
  Graphics& graphics() { return d.platform.video.graphics; }
  int pixel(int x, int y) { return graphics().page_pixels(graphics().visual_page())[y * Graphics::kWidth + x]; }
  const ViewMemory& last_view() { return d.display.view_memories[0]; }
};

// True when the page shows text at (x, y) in colour c: within the text's cells exactly the
// pixels the font lights have that colour.
inline bool shows_text(const Graphics& page, int x, int y, const char* text, int c) {
  static Graphics scratch;
  scratch.set_graph_mode(page.mode());
  scratch.set_color(colour::kWhite);
  scratch.out_text_xy(x, y, text);
  const uint8_t* want = scratch.page_pixels(0);
  const uint8_t* have = page.page_pixels(page.visual_page());
  bool ok = true;
  for (int yy = y; yy < y + 8 && yy < page.height(); ++yy)
    for (int xx = x; xx < x + 8 * static_cast<int>(std::strlen(text)) && xx < Graphics::kWidth; ++xx) {
      if (xx < 0 || yy < 0) continue;
      const bool lit = want[yy * Graphics::kWidth + xx] != 0;
      if (lit != (have[yy * Graphics::kWidth + xx] == c)) ok = false;
    }
  return ok;
}

// A view of an array as the display would set it up, for the drawing functions.
inline PlotView view_of(Daq& d, int array, float start, float stop) {
  PlotView v;
  v.array = static_cast<int16_t>(array);
  v.start_channel = start;
  v.stop_channel = stop;
  v.width = stop - start;
  v.first = static_cast<int>(start);
  v.last = static_cast<int>(stop);
  compute_scale_factors(v);
  return v;
}

}  // namespace daq::test
