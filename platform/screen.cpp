#include "platform/screen.h"

#include <cstdio>

#include "platform/console.h"

namespace daq {

namespace {
// PC colour numbers 0-7 in ANSI order: black, blue, green, cyan, red, magenta, brown, grey.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

bool TextScreen::ansi() const { return console_.terminal(); }

void TextScreen::apply_colours() {
  if (!ansi()) return;
  int fg = attr_ & 0x0F, bg = (attr_ >> 4) & 0x07;
  if (mode_ == 2 || mode_ == 0) {  // black and white modes
    fg = fg ? 15 : 0;
    bg = bg ? 7 : 0;
  }
  std::fprintf(console_.out(), "\x1b[0;%d;%dm", (fg & 8 ? 90 : 30) + kAnsiOfPc[fg & 7],
               40 + kAnsiOfPc[bg]);
}

void TextScreen::text_mode(int mode) {
  mode_ = mode;
  apply_colours();
}

void TextScreen::text_background(int colour) {
  attr_ = (attr_ & 0x8F) | ((colour & 7) << 4);
  apply_colours();
}

void TextScreen::text_color(int colour) {
  attr_ = (attr_ & 0x70) | (colour & 0x8F);
  apply_colours();
}

void TextScreen::text_attr(int attr) {
  attr_ = attr & 0xFF;
  apply_colours();
}

void TextScreen::clear() {
  if (!ansi()) return;
  std::fputs("\x1b[2J\x1b[H", console_.out());
}

}  // namespace daq
