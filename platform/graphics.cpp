#include "platform/graphics.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/font8x8.h"

namespace daq {

const uint8_t kEgaPalette[16][3] = {
    {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
    {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
    {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
};

namespace {

// Fill patterns: eight rows of eight pixels, the most significant bit leftmost, laid on the
// page at x and y multiples of 8 so that neighbouring fills join without a seam.
constexpr uint8_t kSolidRows[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t kEmptyRows[8] = {};
// The hatch: a grid of crossing one-pixel lines, four pixels apart both ways.
//   ...#...#
//   ...#...#
//   ...#...#
//   ########
//   (and again)
constexpr uint8_t kHatchRows[8] = {0x11, 0x11, 0x11, 0xFF, 0x11, 0x11, 0x11, 0xFF};

constexpr uint8_t kBlackPixel = colour::kBlack;

const uint8_t* fill_rows(int pattern) {
  switch (pattern) {
    case kEmptyFill: return kEmptyRows;
    case kHatchFill: return kHatchRows;
    default: return kSolidRows;
  }
}

// floor(a / b) for b > 0.
__int128 floor_div(__int128 a, __int128 b) {
  __int128 q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

__int128 ceil_div(__int128 a, __int128 b) { return -floor_div(-a, b); }

}  // namespace

Graphics::Graphics() : active_pixels_(pixels_[0]) { std::memset(pixels_, 0, sizeof pixels_); }

void Graphics::set_graph_mode(int mode) {
  mode_ = mode == kVgaHi ? kVgaHi : kVgaMed;
  held_ = false;
  std::memset(pixels_, 0, sizeof pixels_);
  visual_ = active_ = 0;
  active_pixels_ = pixels_[0];
  colour_ = colour::kWhite;
  line_style_ = kSolidLine;
  line_pattern_ = 0xFFFF;
  fill_pattern_ = kSolidFill;
  fill_colour_ = colour::kWhite;
  cx_ = cy_ = 0;
  shown_ = true;
  touch();
}

void Graphics::restore_crt_mode() {
  shown_ = false;
  held_ = false;
  touch();
}

void Graphics::clear_device() {
  std::memset(active_pixels_, 0, static_cast<size_t>(kWidth) * height());
  cx_ = cy_ = 0;
  if (active_ == visual_) touch();
}

void Graphics::set_visual_page(int page) {
  if (page < 0 || page >= pages() || page == visual_) return;
  visual_ = page;
  touch();
}

void Graphics::set_active_page(int page) {
  if (page < 0 || page >= pages()) return;
  active_ = page;
  active_pixels_ = pixels_[page];
}

// Only the normal width is drawn; any style but the user pattern draws solid.
void Graphics::set_line_style(int style, uint16_t pattern, int thickness) {
  line_style_ = style == kUserBitLine ? kUserBitLine : kSolidLine;
  line_pattern_ = style == kUserBitLine ? pattern : 0xFFFF;
}

// Patterns other than empty and hatch fill solid.
void Graphics::set_fill_style(int pattern, int c) {
  fill_pattern_ = (pattern == kEmptyFill || pattern == kHatchFill) ? pattern : kSolidFill;
  fill_colour_ = c & 15;
}

void Graphics::line_to(int x, int y) {
  plot_line(cx_, cy_, x, y);
  cx_ = x;
  cy_ = y;
}

void Graphics::line(int x1, int y1, int x2, int y2) { plot_line(x1, y1, x2, y2); }

void Graphics::rectangle(int left, int top, int right, int bottom) {
  plot_line(left, top, right, top);
  plot_line(right, top, right, bottom);
  plot_line(left, bottom, right, bottom);
  plot_line(left, top, left, bottom);
}

// Bresenham's line, walked along its longer axis (x when both are equal) from the end with the
// lower coordinate on that axis. Step k of d_major steps lies d_minor * k / d_major along the
// shorter axis, rounded to the nearest pixel and halves away from that end. Because the walk
// does not depend on which end was given first, a line and its reverse cover the same pixels;
// the line pattern though always starts at the first point given. The steps that fall on the
// page are found by arithmetic, so far-away ends cost nothing and a clipped line keeps the
// pixels and the pattern phase it has unclipped.
void Graphics::plot_line(int x1, int y1, int x2, int y2) {
  const int64_t dx = std::llabs(int64_t{x2} - x1), dy = std::llabs(int64_t{y2} - y1);
  const bool x_major = dx >= dy;
  const int64_t d_major = x_major ? dx : dy, d_minor = x_major ? dy : dx;
  // The walk starts at the lower end on the major axis; reversed when that is the second point.
  const bool reversed = x_major ? x2 < x1 : y2 < y1;
  const int64_t major0 = x_major ? (reversed ? x2 : x1) : (reversed ? y2 : y1);
  const int64_t minor0 = x_major ? (reversed ? y2 : y1) : (reversed ? x2 : x1);
  const int64_t minor_end = x_major ? (reversed ? y1 : y2) : (reversed ? x1 : x2);
  const int64_t step = minor_end < minor0 ? -1 : 1;
  const int64_t major_size = x_major ? kWidth : height(), minor_size = x_major ? height() : kWidth;

  // Steps k in [k_lo, k_hi] land inside the page on the major axis...
  int64_t k_lo = std::max<int64_t>(0, -major0), k_hi = std::min<int64_t>(d_major, major_size - 1 - major0);
  // ...and, with minor offset q(k) = floor((2 k d_minor + d_major) / (2 d_major)), on the minor
  // axis where q is in [q_lo, q_hi].
  const int64_t q_lo = step > 0 ? -minor0 : minor0 - (minor_size - 1);
  const int64_t q_hi = step > 0 ? minor_size - 1 - minor0 : minor0;
  if (d_minor == 0) {
    if (q_lo > 0 || q_hi < 0) return;
  } else {
    const __int128 wide_major = 2 * static_cast<__int128>(d_major), wide_minor = 2 * static_cast<__int128>(d_minor);
    const __int128 first = ceil_div(wide_major * q_lo - d_major, wide_minor);
    const __int128 last = floor_div(wide_major * (q_hi + 1) - d_major - 1, wide_minor);
    if (first > k_lo) k_lo = first > k_hi ? k_hi + 1 : static_cast<int64_t>(first);
    if (last < k_hi) k_hi = last < k_lo ? k_lo - 1 : static_cast<int64_t>(last);
  }
  if (k_lo > k_hi) return;

  // The remainder of the rounding at k_lo; from there each step adds 2 d_minor.
  const int64_t two_major = 2 * d_major, two_minor = 2 * d_minor;
  int64_t q = 0, rest = d_major;
  if (d_major > 0) {
    const __int128 num = static_cast<__int128>(two_minor) * k_lo + d_major;
    q = static_cast<int64_t>(num / two_major);
    rest = static_cast<int64_t>(num % two_major);
  }
  const uint16_t pattern = line_pattern_;
  const uint8_t c = static_cast<uint8_t>(colour_);
  for (int64_t k = k_lo; k <= k_hi; ++k) {
    const int64_t index = reversed ? d_major - k : k;
    if (pattern >> (15 - (index & 15)) & 1) {
      const int64_t major = major0 + k, minor = minor0 + step * q;
      const int64_t x = x_major ? major : minor, y = x_major ? minor : major;
      active_pixels_[y * kWidth + x] = c;
    }
    rest += two_minor;
    if (rest >= two_major) {
      rest -= two_major;
      ++q;
    }
  }
  if (active_ == visual_) touch();
}

void Graphics::bar(int left, int top, int right, int bottom) {
  const int x0 = std::max(std::min(left, right), 0), x1 = std::min(std::max(left, right), kWidth - 1);
  const int y0 = std::max(std::min(top, bottom), 0), y1 = std::min(std::max(top, bottom), height() - 1);
  if (x0 > x1 || y0 > y1) return;
  const uint8_t* rows = fill_rows(fill_pattern_);
  const uint8_t c = static_cast<uint8_t>(fill_colour_);
  for (int y = y0; y <= y1; ++y) {
    uint8_t* p = active_pixels_ + y * kWidth;
    const uint8_t bits = rows[y & 7];
    for (int x = x0; x <= x1; ++x) p[x] = (bits >> (7 - (x & 7)) & 1) ? c : kBlackPixel;
  }
  if (active_ == visual_) touch();
}

// A scan-line fill: each run of the region is found whole, painted and marked at once, then
// the rows above and below it are searched for runs not yet marked. The marks, not the
// colours, tell what was filled, so a fill whose pattern paints the old colour (or the border
// colour) still ends; memory is one mark per pixel and at most one pending run per run.
void Graphics::flood_fill(int x, int y, int border) {
  const int w = kWidth, h = height();
  if (static_cast<unsigned>(x) >= static_cast<unsigned>(w) || static_cast<unsigned>(y) >= static_cast<unsigned>(h)) return;
  border &= 15;
  uint8_t* px = active_pixels_;
  if (px[y * w + x] == border) return;

  const uint8_t* rows = fill_rows(fill_pattern_);
  const uint8_t c = static_cast<uint8_t>(fill_colour_);
  std::vector<bool> marked(static_cast<size_t>(w) * h);
  struct Run {
    int y, x0, x1;
  };
  std::vector<Run> pending;
  bool changed = false;
  auto open = [&](int ax, int ay) { return !marked[ay * w + ax] && px[ay * w + ax] != border; };
  // Takes the whole run through (ax, ay), an open pixel; returns its right end.
  auto take_run = [&](int ax, int ay) {
    int x0 = ax, x1 = ax;
    while (x0 > 0 && open(x0 - 1, ay)) --x0;
    while (x1 < w - 1 && open(x1 + 1, ay)) ++x1;
    const uint8_t bits = rows[ay & 7];
    for (int i = x0; i <= x1; ++i) {
      marked[ay * w + i] = true;
      const uint8_t v = (bits >> (7 - (i & 7)) & 1) ? c : kBlackPixel;
      if (px[ay * w + i] != v) {
        px[ay * w + i] = v;
        changed = true;
      }
    }
    pending.push_back({ay, x0, x1});
    return x1;
  };

  take_run(x, y);
  while (!pending.empty()) {
    const Run run = pending.back();
    pending.pop_back();
    for (int ny : {run.y - 1, run.y + 1}) {
      if (ny < 0 || ny >= h) continue;
      for (int i = run.x0; i <= run.x1; ++i)
        if (open(i, ny)) i = take_run(i, ny);
    }
  }
  if (changed && active_ == visual_) touch();
}

void Graphics::out_text_xy(int x, int y, std::string_view text) {
  const int h = height();
  const uint8_t c = static_cast<uint8_t>(colour_);
  if (y >= h || int64_t{y} + 8 <= 0) return;
  const int row_from = std::max(0, -y), row_to = std::min(8, h - y);
  bool drawn = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const int64_t left = x + 8 * static_cast<int64_t>(i);
    if (left >= kWidth) break;
    if (left + 8 <= 0) continue;
    const uint8_t* glyph = font8x8_glyph(static_cast<unsigned char>(text[i]));
    for (int row = row_from; row < row_to; ++row) {
      uint8_t* line = active_pixels_ + (y + row) * kWidth;
      for (int col = 0; col < 8; ++col) {
        const int64_t px = left + col;
        if ((glyph[row] >> (7 - col) & 1) && px >= 0 && px < kWidth) {
          line[px] = c;
          drawn = true;
        }
      }
    }
  }
  if (drawn && active_ == visual_) touch();
}

}  // namespace daq
