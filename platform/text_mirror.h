#pragma once
// What the PC's text screen shows, as the window presents it while graphics are not shown: 80
// columns by 25 rows of characters with their attributes (colour in the low nibble, background
// in bits 4-6) and a cursor. Console output is fed into it as it is written, so the text
// screens of the display (prompts, help) appear in the window as on the terminal.
#include <cstddef>
#include <cstdint>

namespace daq {

class TextMirror {
 public:
  static constexpr int kColumns = 80, kRows = 25;
  struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x1F;
  };

  // Output bytes: printable characters at the cursor (wrapping at the right edge, scrolling
  // at the bottom), '\n' to the start of the next line, '\r' to the start of the line, '\b'
  // one column back, '\t' to the next multiple of 8; ANSI escape sequences are skipped.
  void write(const char* data, size_t n);
  // Every cell blank in the current attribute, cursor at the top left.
  void clear();
  void set_attr(uint8_t attr) { attr_ = attr; }
  uint8_t attr() const { return attr_; }

  const Cell& cell(int column, int row) const { return cells_[row][column]; }
  int cursor_column() const { return col_; }
  int cursor_row() const { return row_; }
  // Changes with every write or clear, so a presenter shows only new text.
  uint64_t generation() const { return generation_; }

 private:
  void put(uint8_t c);
  void abort_escape(uint8_t c);
  void newline();

  Cell cells_[kRows][kColumns];
  int col_ = 0, row_ = 0;
  uint8_t attr_ = 0x1F;
  int escape_ = 0;  // where in an escape sequence write() stands (0 plain text)
  uint64_t generation_ = 0;
};

}  // namespace daq
