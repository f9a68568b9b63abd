/*
 * Keeps a cursor model for one text window and turns colour changes, clears and output into ANSI
 * sequences when the console is a terminal. Once window or gotoxy has set placed_, write drives
 * the terminal's cursor from the model; until then text goes out unchanged and the model merely
 * follows it. The attribute byte holds the foreground in bits 0-3 and the background in bits 4-6;
 * bit 7 is stored but not sent to the terminal.
 */
#include "platform/screen.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/text_mirror.h"

namespace daq {

namespace {
// PC colour numbers 0-7 in ANSI order: black, blue, green, cyan, red, magenta, brown, grey.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

bool TextScreen::ansi() const { return console_.terminal(); }

void TextScreen::apply_colours() {
  if (mirror_) mirror_->set_attr(static_cast<uint8_t>(attr_));
  if (!ansi()) return;
  int fg = attr_ & 0x0F, bg = (attr_ >> 4) & 0x07;
  if (mode_ == 2 || mode_ == 0) {  // black and white modes
    fg = fg ? 15 : 0;
    bg = bg ? 7 : 0;
  }
  // In mode 3, attribute 0x1E has foreground 14 and background 1, which gives 93 and 44. The
  // leading 0 resets whatever was set before.
  std::fprintf(console_.out(), "\x1b[0;%d;%dm", (fg & 8 ? 90 : 30) + kAnsiOfPc[fg & 7],
               40 + kAnsiOfPc[bg]);
}

void TextScreen::text_mode(int mode) {
  // The mode must be set first, because columns() derives the new window's width from it.
  mode_ = mode;
  window_ = Window{1, 1, columns(), kRows};
  x_ = y_ = 1;
  placed_ = false;
  apply_colours();
}

void TextScreen::text_background(int colour) {
  attr_ = (attr_ & 0x8F) | ((colour & 7) << 4);
  apply_colours();
}

void TextScreen::text_color(int colour) {
  // Bit 7 is taken from colour here, so a plain colour clears it, whereas text_background keeps
  // it.
  attr_ = (attr_ & 0x70) | (colour & 0x8F);
  apply_colours();
}

void TextScreen::text_attr(int attr) {
  attr_ = attr & 0xFF;
  apply_colours();
}

bool TextScreen::whole_screen() const {
  return window_.left == 1 && window_.top == 1 && window_.right == columns() && window_.bottom == kRows;
}

void TextScreen::place_cursor() {
  if (ansi()) std::fprintf(console_.out(), "\x1b[%d;%dH", window_.top + y_ - 1, window_.left + x_ - 1);
}

void TextScreen::clear() {
  x_ = y_ = 1;
  if (mirror_ && whole_screen()) mirror_->clear();
  if (!ansi()) return;
  FILE* out = console_.out();
  if (whole_screen()) {
    std::fputs("\x1b[2J\x1b[H", out);
    return;
  }
  int width = window_.right - window_.left + 1;
  for (int row = window_.top; row <= window_.bottom; ++row) {
    std::fprintf(out, "\x1b[%d;%dH", row, window_.left);
    if (width == columns()) std::fputs("\x1b[2K", out);
    else std::fprintf(out, "%*s", width, "");
  }
  // Blanking the rows left the terminal's cursor on the last one.
  place_cursor();
}

// Nothing is sent to the terminal here or in gotoxy; the next write places its cursor.
void TextScreen::window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > columns() || bottom > kRows || left > right || top > bottom) return;
  window_ = Window{left, top, right, bottom};
  x_ = y_ = 1;
  placed_ = true;
}

void TextScreen::gotoxy(int x, int y) {
  if (x < 1 || y < 1 || x > window_.right - window_.left + 1 || y > window_.bottom - window_.top + 1)
    return;
  x_ = x;
  y_ = y;
  placed_ = true;
}

// Scrolls the window up one line; the cursor stays on its last line.
void TextScreen::scroll_window() {
  if (!ansi()) return;
  FILE* out = console_.out();
  if (window_.left == 1 && window_.right == columns()) {
    // The scroll region is reset at once, or later output would stay confined to it. Setting it
    // also moves the terminal's cursor, so write places the cursor again after next_line.
    std::fprintf(out, "\x1b[%d;%dr\x1b[S\x1b[r", window_.top, window_.bottom);
  } else {
    // A partial-width window cannot be scrolled by the terminal: its last line is cleared.
    std::fprintf(out, "\x1b[%d;%dH%*s", window_.bottom, window_.left, window_.right - window_.left + 1, "");
  }
}

void TextScreen::next_line() {
  if (++y_ > window_.bottom - window_.top + 1) {
    y_ = window_.bottom - window_.top + 1;
    // Before placement the terminal scrolls by itself, so only the model is held on the last row.
    if (placed_) scroll_window();
  }
}

void TextScreen::write(std::string_view text) {
  FILE* out = console_.out();
  const bool sequences = ansi() && placed_;
  if (!ansi()) {
    for (char c : text)
      if (c != '\r') std::fputc(c, out);
  } else if (!placed_) {
    std::fwrite(text.data(), 1, text.size(), out);
  }
  // The cursor model follows every write; only a placed cursor on a terminal is driven by it.
  int width = window_.right - window_.left + 1;
  if (sequences) place_cursor();
  for (char c : text) {
    if (c == '\r') {
      x_ = 1;
    } else if (c == '\n') {
      // A line feed keeps the column; only a carriage return or a wrap sets x_ to 1.
      next_line();
    } else if (c != '\a') {
      if (sequences) std::fputc(c, out);
      if (++x_ <= width) continue;
      x_ = 1;
      next_line();
    } else if (sequences) {
      std::fputc(c, out);
      continue;
    }
    if (sequences) place_cursor();
  }
}

void TextScreen::restore() {
  if (ansi()) std::fputs("\x1b[0m", console_.out());
}

}  // namespace daq
