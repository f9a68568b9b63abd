// The two-parameter pictures of a 64 x 64 array: the colour contour with its legend,
// profiles and cell cursor (mode 5) and the three-dimensional projection (mode 6). Channel i
// is cell (x, y) with y = i / 64 and x = i - 64 y.
#include <algorithm>
#include <cmath>

#include "acq/acq.h"
#include "display/plot.h"
#include "lang/waits.h"

namespace daq {

namespace {

// Colour of each level, from BLACK up to WHITE.
constexpr int kLevelColour[16] = {0, 8, 4, 6, 12, 2, 1, 5, 9, 3, 7, 13, 10, 14, 11, 15};

// The low bounds are inside the window and the high ones outside, so a full window runs from 0 to
// 64 and draw_2d_frame prints the high bounds less 1.
bool inside_window(const PlotView& v, int x, int y) {
  return x >= v.window_x_low && x < v.window_x_high && y >= v.window_y_low && y < v.window_y_high;
}

// Position of the highest set bit: 0 gives 0, 1 gives 1, 5 gives 3 and 65535 gives 16.
int significant_bits(uint32_t v) {
  int n = 0;
  for (; v; v >>= 1) ++n;
  return n;
}

// Index into kLevelColour, or -1 for a cell to leave unpainted. Only the linear scale has that
// threshold: on the log scale a count of 0 is level 0 and is painted black.
int level_of(const PlotView& v, uint16_t counts) {
  int level;
  if (v.log_display) {
    level = significant_bits(counts);
  } else {
    if (counts < (1u << v.scale_steps)) return -1;  // below the threshold: not painted
    // trunc(counts x 16.0 / full scale): the quotient of two integers, exactly.
    level = static_cast<int>(counts * 16u / v.y_full_scale);
  }
  // Counts from 32768 up have 16 significant bits, and a linear count at full scale also works out
  // at 16, one past the last colour.
  return level > 15 ? 15 : level;
}

// A cell is always inside the page (x 129 to 512, y 64 to 319), so its pixels are written
// directly.
void paint_cell(Graphics& g, int px, int py, int dot_size, int c) {
  // Size 3 and above fills 6 x 4 pixels, the whole spacing of the cells, so neighbours touch;
  // smaller sizes leave gaps.
  static const int kSpan[4][2] = {{1, 1}, {2, 2}, {3, 3}, {6, 4}};  // columns, rows from px, py
  uint8_t* page = g.active_pixels();
  if (dot_size <= 0) {
    page[(py + 1) * Graphics::kWidth + px + 1] = static_cast<uint8_t>(c);
  } else {
    const int* span = kSpan[dot_size > 3 ? 3 : dot_size];
    const uint8_t colour = static_cast<uint8_t>(c);
    for (int y = 0; y < span[1]; ++y) {
      uint8_t* row = page + (py + y) * Graphics::kWidth + px;
      for (int x = 0; x < span[0]; ++x) row[x] = colour;
    }
  }
  g.drawn();
}

// The profile pixel of a count: the one-parameter pixel without the top clip, squeezed.
int profile_y(const PlotView& v, uint16_t counts) {
  int y;
  // The maximum with 1 keeps the logarithm defined for an empty cell, which then lands on the base
  // line as in the linear case.
  if (v.log_display)
    y = static_cast<int>(349.0 - 100.0 * std::log10(std::max<double>(counts, 1)) * v.y_factor - 1.0);
  else
    y = static_cast<int>(349.0 - static_cast<float>(counts * v.y_factor) - 1.0);
  // A count of 0 gives 348 / 8 = 43; with the offsets draw_contour_cell adds, the base lines of
  // the two profiles lie at rows 203 and 319.
  return y / 8;
}

void profile_point(Graphics& g, int xp, int yp, bool at_cursor) {
  if (at_cursor) {
    g.put_pixel(xp, yp - 1, colour::kYellow);
    g.put_pixel(xp, yp + 1, colour::kYellow);
    g.put_pixel(xp - 1, yp, colour::kYellow);
    g.put_pixel(xp + 1, yp, colour::kYellow);
  }
  g.put_pixel(xp, yp, colour::kWhite);
}

void cell_value_labels(Daq& d, const PlotView& v) {
  Graphics& g = d.platform.video.graphics;
  g.set_color(colour::kYellow);
  g.out_text_xy(520, 65, "Chan. X =");
  g.out_text_xy(520, 80, "Chan. Y =");
  g.out_text_xy(520, 95, "Value =");
  g.out_text_xy(550, 210, "x(y =   )");
  g.out_text_xy(550, 326, "y(x =   )");
  g.set_color(colour::kWhite);
  out_number(g, 600, 65, v.cursor_cell_x);
  out_number(g, 600, 80, v.cursor_cell_y);
  out_number(g, 580, 95, v.cursor_counts);
  // Each profile is captioned with the coordinate it holds fixed: the lower one runs along y at
  // the cursor's x, the upper one along x at the cursor's y.
  out_number(g, 600, 326, v.cursor_cell_x);
  out_number(g, 600, 210, v.cursor_cell_y);
}

}  // namespace

bool hand_over_due(Daq& d) { return !d.interp.mask && (d.interp.run_done || sample_request_bits(d) != 0); }

void draw_2d_frame(Daq& d, PlotView& v) {
  if (v.mode != kModeContour && v.mode != kModeProjection) return;
  Graphics& g = d.platform.video.graphics;
  g.set_color(colour::kLightCyan);
  g.out_text_xy(130, 50, "XL = ");
  g.out_text_xy(230, 50, "XU = ");
  g.out_text_xy(330, 50, "YL = ");
  g.out_text_xy(430, 50, "YU = ");
  out_number(g, 180, 50, v.window_x_low);
  out_number(g, 280, 50, v.window_x_high - 1);
  out_number(g, 380, 50, v.window_y_low);
  out_number(g, 480, 50, v.window_y_high - 1);
  if (v.mode == kModeContour) {
    g.rectangle(124, 62, 512, 319);
    // With the full window of 0 to 64 this coincides with the outer frame: 124 to 512 across, 319
    // up to 62.
    g.rectangle(124 + 6 * v.window_x_low, 319 - 4 * v.window_y_low, 128 + 6 * v.window_x_high,
                318 - 4 * v.window_y_high);
    for (int i = 0; i < 16; ++i) {
      g.set_fill_style(kSolidFill, kLevelColour[15 - i]);
      g.bar(50, 90 + 15 * i, 60, 105 + 15 * i);
      // The legend runs from the highest level down. Linear labels are the upper edge of their
      // level: with full scale 1023 the top one is 1023 and the lowest 1023 / 16 = 63. Log labels
      // halve from 65536 to 2.
      const long label = v.log_display ? (65536L >> i) : static_cast<long>(v.y_full_scale) * (16 - i) / 16;
      out_number(g, 70, 86 + 15 * i, label);
    }
  } else {
    g.set_color(colour::kLightGreen);
    // Runs along the foot of column x = 0, from the point where draw_projection_cell puts cell (0,
    // 0) when it is empty.
    if (!v.perspective) g.line(32, 320, 221, 130);
    else g.line(224, 320, 32, 130);
  }
}

// False means the pass must stop: the state was saved before cell i was drawn or added to the sum.
// A cell outside the window returns true, so the pass goes on.
bool draw_contour_cell(Daq& d, PlotView& v, int i) {
  if (hand_over_due(d)) {
    save_for_resume(d, v);
    return false;
  }
  const int y = i / 64, x = i - 64 * y;
  if (!inside_window(v, x, y)) return true;
  const uint16_t counts = shown_array(d, v).data[i];
  v.sum += counts;
  Graphics& g = d.platform.video.graphics;
  // Top left pixel of the cell, with y growing upwards: cell (0, 0) is at 129, 316 and cell (63,
  // 63) at 507, 64.
  const int py = 316 - 4 * y, px = 6 * x + 129;
  if (v.cursor_on) {
    const int yp = profile_y(v, counts);
    if (y == v.cursor_cell_y) profile_point(g, 2 * x + 512, yp + 160, x == v.cursor_cell_x);
    if (x == v.cursor_cell_x) profile_point(g, 2 * y + 512, yp + 276, y == v.cursor_cell_y);
    const Mouse& mouse = d.platform.video.mouse;
    // The box is exactly one cell spacing, so a mouse position matches at most one cell. The
    // cursor moves in mid-pass: cells drawn later are compared with the new row and column, those
    // before with the old.
    if (mouse.x() >= px && mouse.x() <= px + 5 && mouse.y() >= py && mouse.y() <= py + 3) {
      g.put_pixel(px - 1, py - 1, colour::kWhite);
      g.put_pixel(px + 3, py - 1, colour::kWhite);
      g.put_pixel(px - 1, py + 3, colour::kWhite);
      g.put_pixel(px + 3, py + 3, colour::kWhite);
      v.cursor_cell_x = static_cast<int16_t>(x);
      v.cursor_cell_y = static_cast<int16_t>(y);
      v.cursor_counts = counts;
    }
  }
  const int level = level_of(v, counts);
  if (level >= 0) paint_cell(g, px, py, v.dot_size, kLevelColour[level]);
  return true;
}

void draw_projection_cell(Daq& d, PlotView& v, int i) {
  const int y = i / 64, x = i - 64 * y;
  if (!inside_window(v, x, y)) return;
  const uint16_t counts = shown_array(d, v).data[i];
  v.sum += counts;
  Graphics& g = d.platform.video.graphics;
  // Height halves with each scale step: 100 counts at 2 steps give 400 >> 2 = 100 pixels, so at y
  // = 10 the point is at row 320 - 30 - 100 = 190.
  const uint32_t h = (4u * counts) >> v.scale_steps;
  int py = 320 - 3 * y - static_cast<int>(h);
  if (py < 48) py = 48;
  const int px = v.perspective ? 6 * x + 224 - 3 * y : 6 * x + 3 * y + 32;
  if (y == v.highlight_row) g.set_color(colour::kLightGreen);
  else g.set_color(counts > (v.y_full_scale >> 8) ? colour::kWhite : colour::kLightGray);
  // A line is drawn only from the cell just before in the same row. The first cell of a row, or of
  // a window starting further right, moves the pen instead, so rows are not joined.
  if (x != 0 && v.previous_cell + 1 == i) g.line_to(px, py);
  else g.move_to(px, py);
  v.previous_cell = i;
}

void show_cell_values(Daq& d, PlotView& v) {
  cell_value_labels(d, v);
  Graphics& g = d.platform.video.graphics;
  g.set_color(colour::kGreen);
  g.out_text_xy(150, 340, "Left = z/2, Right = z*2, Both = Binary");
}

void update_cell_marker(Daq& d, PlotView& v) {
  Graphics& g = d.platform.video.graphics;
  const Mouse& mouse = d.platform.video.mouse;
  v.marker_x = static_cast<int16_t>(mouse.x());
  v.marker_y = static_cast<int16_t>(mouse.y());
  g.set_color(colour::kGreen);
  g.rectangle(v.marker_x - 14, v.marker_y - 12, v.marker_x + 12, v.marker_y + 10);
  v.cell_marker_x = v.marker_x;
  v.cell_marker_y = v.marker_y;
  if (mouse.x() < 50 || mouse.x() > 600) {
    g.set_color(colour::kLightCyan);
    g.rectangle(0, 0, 639, 349);
  }
  // From here on draw_contour_cell draws the profiles and looks for the cell under the mouse.
  v.cursor_on = true;
  cell_value_labels(d, v);
}

Step contour_buttons(Daq& d, PlotView& v) {
  const Mouse& mouse = d.platform.video.mouse;
  marker_from_mouse(d, v);
  if (!buttons_act(d, v, mouse.buttons())) return Step::Continue;
  switch (mouse.buttons()) {
    case Mouse::kLeft:
    case Mouse::kRight:
      // Stepping the scale goes back to linear levels, since the log levels do not depend on full
      // scale.
      v.log_display = false;
      if (mouse.buttons() == Mouse::kLeft) scale_down(v);
      else scale_up(v);
      idle_wait(d, 200);
      return Step::FullRedraw;
    // No redraw is asked for: cells painted from now on take the log levels.
    case Mouse::kLeft | Mouse::kRight: v.log_display = true; return Step::Continue;
    default: return Step::Continue;
  }
}

}  // namespace daq
