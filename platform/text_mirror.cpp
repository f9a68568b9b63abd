#include "platform/text_mirror.h"

#include <algorithm>
#include <iterator>

namespace daq {

namespace {
// Where write() stands in an escape sequence.
enum : int {
  kText,          // plain text
  kAfterEsc,      // ESC seen
  kCsi,           // ESC [ and its parameters, up to the final byte
  kIntermediate,  // ESC and intermediate bytes (ESC ( B), up to the final byte
  kOsc,           // ESC ] up to BEL or ESC
  kSingleShift,   // ESC O and the one byte it applies to
};
constexpr uint8_t kEsc = 0x1B;
}  // namespace

void TextMirror::write(const char* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = static_cast<uint8_t>(data[i]);
    switch (escape_) {
      case kText:
        if (c == kEsc)
          escape_ = kAfterEsc;
        else
          put(c);
        break;
      case kAfterEsc:
        if (c == '[') escape_ = kCsi;
        else if (c == ']') escape_ = kOsc;
        else if (c == 'O') escape_ = kSingleShift;
        else if (c >= 0x20 && c <= 0x2F) escape_ = kIntermediate;
        else if (c >= 0x30 && c <= 0x7E) escape_ = kText;
        else if (c != kEsc) abort_escape(c);
        break;
      case kCsi:  // parameter and intermediate bytes, then a final byte
        if (c >= 0x40 && c <= 0x7E) escape_ = kText;
        else if (c < 0x20 || c > 0x7E) abort_escape(c);
        break;
      case kIntermediate:  // more intermediate bytes, then a final byte
        if (c >= 0x30 && c <= 0x7E) escape_ = kText;
        else if (c < 0x20 || c > 0x7E) abort_escape(c);
        break;
      case kOsc:
        if (c == 0x07) escape_ = kText;
        else if (c == kEsc) escape_ = kAfterEsc;  // ESC \ ends it
        break;
      case kSingleShift:
        escape_ = kText;
        break;
    }
  }
  if (n > 0) ++generation_;
}

void TextMirror::clear() {
  for (auto& row : cells_)
    for (auto& cell : row) cell = Cell{' ', attr_};
  col_ = row_ = 0;
  ++generation_;
}

// A control or stray byte inside a sequence ends it and counts as itself; an ESC starts anew.
void TextMirror::abort_escape(uint8_t c) {
  if (c == kEsc) {
    escape_ = kAfterEsc;
    return;
  }
  escape_ = kText;
  put(c);
}

// DOS style: the cursor goes to the next line as soon as the last column is written.
void TextMirror::put(uint8_t c) {
  switch (c) {
    case '\n':
      col_ = 0;
      newline();
      return;
    case '\r':
      col_ = 0;
      return;
    case '\b':
      if (col_ > 0) --col_;
      return;
    case '\t':
      col_ = (col_ / 8 + 1) * 8;
      break;
    default:
      if (c < 0x20 || c == 0x7F) return;  // bell and other controls show nothing
      cells_[row_][col_] = Cell{c, attr_};
      ++col_;
  }
  if (col_ >= kColumns) {
    col_ = 0;
    newline();
  }
}

void TextMirror::newline() {
  if (++row_ < kRows) return;
  for (int r = 1; r < kRows; ++r) std::copy(std::begin(cells_[r]), std::end(cells_[r]), cells_[r - 1]);
  for (auto& cell : cells_[kRows - 1]) cell = Cell{' ', attr_};
  row_ = kRows - 1;
}

}  // namespace daq
