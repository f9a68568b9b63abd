#pragma once
// The text screen of the PC console: text modes, colours, attributes, one window with its
// cursor, and console direct output into that window. On a terminal these become ANSI
// sequences; when standard output is not a terminal no sequence at all is written and console
// output is plain text (carriage returns dropped), so piped output is exactly the program's
// text.
//
// The window model is the PC's: a window is a rectangle of the screen (columns and rows
// counted from 1), output wraps at its right edge and scrolls within it, and the cursor is
// kept relative to it. Until a window or a cursor position has been asked for (and again
// after a change of text mode), console output simply follows the other output at the
// terminal's own cursor, which the program's ordinary output moves as well.
#include <cstdint>
#include <string_view>

namespace daq {

class Console;
class TextMirror;

class TextScreen {
 public:
  explicit TextScreen(Console& console) : console_(console) {}
  // The copy of the screen the display window shows; it follows modes, colours and clears.
  void set_mirror(TextMirror* mirror) { mirror_ = mirror; }

  // Text mode (BIOS numbers: 0 and 1 are 40 columns, the others 80); resets the window to
  // the whole screen.
  void text_mode(int mode);
  void text_background(int colour);
  void text_color(int colour);
  void text_attr(int attr);
  // Clears the window and puts the cursor at its top left.
  void clear();
  // A new window; ignored unless it lies on the screen. The cursor goes to its top left.
  void window(int left, int top, int right, int bottom);
  // Moves the cursor within the window; ignored outside it.
  void gotoxy(int x, int y);
  // Console direct output at the cursor, in the current attribute, within the window.
  void write(std::string_view text);
  // Gives the terminal its own colours and attributes back, on every way out.
  void restore();

  int mode() const { return mode_; }
  int attr() const { return attr_; }
  int columns() const { return mode_ == 0 || mode_ == 1 ? 40 : 80; }
  static constexpr int kRows = 25;
  struct Window {
    int left = 1, top = 1, right = 80, bottom = kRows;
  };
  const Window& current_window() const { return window_; }
  // The cursor, relative to the window (1, 1 is its top left).
  int where_x() const { return x_; }
  int where_y() const { return y_; }

  // Whether sequences are written (standard output is a terminal).
  bool ansi() const;

 private:
  void apply_colours();
  void place_cursor();
  void scroll_window();
  void next_line();
  bool whole_screen() const;

  Console& console_;
  TextMirror* mirror_ = nullptr;
  int mode_ = 3;
  int attr_ = 0x07;
  Window window_;
  int x_ = 1, y_ = 1;
  bool placed_ = false;  // the cursor is ours: output goes where the model says
};

}  // namespace daq
