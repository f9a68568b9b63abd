#pragma once
// The graphics adapter of the PC as the display program drives it: an EGA/VGA card in 16
// colours, medium mode (640 x 350, two pages) for the plot and high mode (640 x 480, one page)
// for the peak-fit screen. A software framebuffer of one byte per pixel holding the colour
// number; what the display draws lands here, the presenter (a window, or nothing) shows the
// visible page and snapshots write it as PNG.
//
// The operations are those of the graphics library the display was written against, with its
// rules: a current colour, line style, fill style and current position; every operation is
// clipped to the page (the display draws lines down to y = 2000 on a 350-line screen); text is
// an 8 x 8 bitmap font with the given point as the top left corner of the first character.
#include <cstdint>
#include <string_view>

namespace daq {

namespace colour {
enum : int {
  kBlack, kBlue, kGreen, kCyan, kRed, kMagenta, kBrown, kLightGray,
  kDarkGray, kLightBlue, kLightGreen, kLightCyan, kLightRed, kLightMagenta, kYellow, kWhite,
};
}  // namespace colour

// The standard EGA palette: red, green, blue of each colour number.
extern const uint8_t kEgaPalette[16][3];

enum GraphMode : int { kVgaMed = 1, kVgaHi = 2 };
enum LineStyleKind : int { kSolidLine = 0, kUserBitLine = 4 };
enum FillPattern : int { kEmptyFill = 0, kSolidFill = 1, kHatchFill = 7 };

class Graphics {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kMedHeight = 350;
  static constexpr int kHiHeight = 480;

  Graphics();

  // Graphics shown in that mode: every page cleared, visual and active page 0, drawing state
  // back to its defaults (colour WHITE, solid lines, solid WHITE fill, position 0,0).
  void set_graph_mode(int mode);
  // The text screen is shown again; the pages keep their pixels.
  void restore_crt_mode();
  bool graphics_shown() const { return shown_; }
  int mode() const { return mode_; }
  int height() const { return mode_ == kVgaHi ? kHiHeight : kMedHeight; }
  int pages() const { return mode_ == kVgaHi ? 1 : 2; }

  // The active page to BLACK; the current position to 0,0.
  void clear_device();
  void clear_viewport() { clear_device(); }
  // Pages outside the mode's range are ignored.
  void set_visual_page(int page);
  void set_active_page(int page);
  int visual_page() const { return visual_; }
  int active_page() const { return active_; }

  void set_color(int c) { colour_ = c & 15; }
  int color() const { return colour_; }
  // style kSolidLine or kUserBitLine with its 16-bit pattern; the most significant bit is
  // the first pixel of a line, and the pattern starts again with every line.
  void set_line_style(int style, uint16_t pattern, int thickness);
  void set_fill_style(int pattern, int c);

  void move_to(int x, int y) { cx_ = x; cy_ = y; }
  // From the current position, which moves to the end point.
  void line_to(int x, int y);
  void line(int x1, int y1, int x2, int y2);
  int current_x() const { return cx_; }
  int current_y() const { return cy_; }
  // Outline in the current colour and line style.
  void rectangle(int left, int top, int right, int bottom);
  // Filled in the fill pattern and colour (pattern bits that are 0 in BLACK), no outline.
  void bar(int left, int top, int right, int bottom);
  // One pixel; outside the page nothing happens.
  void put_pixel(int x, int y, int c) {
    if (static_cast<unsigned>(x) >= kWidth || static_cast<unsigned>(y) >= static_cast<unsigned>(height())) return;
    uint8_t& p = active_pixels_[y * kWidth + x];
    p = static_cast<uint8_t>(c & 15);
    if (active_ == visual_) ++generation_;
  }
  // The colour at a pixel of the active page; 0 outside the page.
  int get_pixel(int x, int y) const {
    if (static_cast<unsigned>(x) >= kWidth || static_cast<unsigned>(y) >= static_cast<unsigned>(height())) return 0;
    return active_pixels_[y * kWidth + x];
  }
  // Fills the region around (x, y) bounded by pixels of the border colour with the fill
  // pattern and colour. A start on the border, or outside the page, does nothing.
  void flood_fill(int x, int y, int border);
  // Text in the current colour; only the font's set pixels are drawn.
  void out_text_xy(int x, int y, std::string_view text);

  // For the display's fastest loop: the active page to write pixels into directly (kWidth x
  // height() colour numbers, the caller keeping to the page), then drawn() once.
  uint8_t* active_pixels() { return active_pixels_; }
  void drawn() {
    if (active_ == visual_) ++generation_;
  }

  // A picture is being drawn on the visible page: presenters keep showing what they showed
  // until it is whole, so no half-drawn picture reaches the screen.
  void set_held(bool held) {
    if (held_ != held) ++generation_;
    held_ = held;
  }
  bool held() const { return held_; }

  // For presenters and snapshots: page 0 or 1, kWidth x height() bytes of colour numbers.
  const uint8_t* page_pixels(int page) const { return pixels_[page & 1]; }
  // Changes whenever what the visible page shows may have changed (a pixel of it, the visual
  // page, the mode), so a presenter shows only new pictures.
  uint64_t generation() const { return generation_; }

 private:
  void plot_line(int x1, int y1, int x2, int y2);
  void touch() { ++generation_; }

  bool shown_ = false;
  bool held_ = false;
  int mode_ = kVgaMed;
  int visual_ = 0, active_ = 0;
  int colour_ = colour::kWhite;
  int line_style_ = kSolidLine;
  uint16_t line_pattern_ = 0xFFFF;
  int fill_pattern_ = kSolidFill;
  int fill_colour_ = colour::kWhite;
  int cx_ = 0, cy_ = 0;
  uint64_t generation_ = 0;
  uint8_t* active_pixels_;
  // Page 1 is used only in medium mode; high mode's one page is page 0 (480 lines).
  uint8_t pixels_[2][kWidth * kHiHeight];
};

}  // namespace daq
