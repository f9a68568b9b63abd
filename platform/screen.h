#pragma once
// The text screen of the PC console: text modes, colours, attributes and clearing. On a
// terminal these become ANSI sequences; when standard output is not a terminal nothing at all
// is written, so piped output is exactly the program's text.
#include <cstdint>

namespace daq {

class Console;

class TextScreen {
 public:
  explicit TextScreen(Console& console) : console_(console) {}

  void text_mode(int mode);
  void text_background(int colour);
  void text_color(int colour);
  void text_attr(int attr);
  void clear();

  int mode() const { return mode_; }
  int attr() const { return attr_; }

  // Whether sequences are written (standard output is a terminal).
  bool ansi() const;

 private:
  void apply_colours();

  Console& console_;
  int mode_ = 3;
  int attr_ = 0x07;
};

}  // namespace daq
