#include "platform/keys.h"

#include <cstring>

namespace daq {

namespace {

// Scan codes of the US keyboard for the printable ASCII range, indexed by character - 32;
// shifted characters share the scan code of their key.
constexpr unsigned char kScanOfPrintable[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};

// Scan codes of the letters a..z, for the control characters Ctrl-A..Ctrl-Z.
constexpr unsigned char kScanOfLetter[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// Function key for the number in "ESC [ n ~" (F5..F10) and the editing keys.
int key_for_tilde(int n) {
  switch (n) {
    case 1: case 7: return key::Home;
    case 2: return key::Insert;
    case 3: return key::Delete;
    case 4: case 8: return key::End;
    case 5: return key::PageUp;
    case 6: return key::PageDown;
    case 11: return key::F(1);
    case 12: return key::F(2);
    case 13: return key::F(3);
    case 14: return key::F(4);
    case 15: return key::F(5);
    case 17: return key::F(6);
    case 18: return key::F(7);
    case 19: return key::F(8);
    case 20: return key::F(9);
    case 21: return key::F(10);
    default: return 0;
  }
}

// The Ctrl variant of a function key code (F1..F10), or the key itself.
int with_ctrl(int code, int modifier) {
  bool ctrl = modifier == 5 || modifier == 6 || modifier == 7 || modifier == 8;
  if (ctrl && code >= key::F(1) && code <= key::F(10)) return code - key::F1 + key::CtrlF1;
  return code;
}

int key_for_final(unsigned char c) {
  switch (c) {
    case 'A': return key::Up;
    case 'B': return key::Down;
    case 'C': return key::Right;
    case 'D': return key::Left;
    case 'H': return key::Home;
    case 'F': return key::End;
    case 'P': return key::F(1);
    case 'Q': return key::F(2);
    case 'R': return key::F(3);
    case 'S': return key::F(4);
    default: return 0;
  }
}

}  // namespace

int bios_key_for_byte(unsigned char c) {
  switch (c) {
    case '\r': case '\n': return key::Enter;
    case 27: return key::Esc;
    case 8: case 127: return key::Backspace;
    case '\t': return key::Tab;
    default: break;
  }
  if (c >= 1 && c <= 26) return kScanOfLetter[c - 1] << 8 | c;
  if (c >= 32 && c < 127) return kScanOfPrintable[c - 32] << 8 | c;
  return c;
}

int bios_key_for_escape(const unsigned char* seq, size_t n, size_t& used) {
  used = 1;
  if (n < 2) return 0;
  unsigned char intro = seq[1];
  if (intro != '[' && intro != 'O') return key::Esc;
  if (n < 3) return 0;
  // Parameters: "ESC [ n ; m ~" or "ESC [ 1 ; m P" or "ESC O P".
  int params[2] = {0, 0};
  int count = 0;
  size_t i = 2;
  for (; i < n; ++i) {
    unsigned char c = seq[i];
    if (c >= '0' && c <= '9') {
      if (count == 0) count = 1;
      params[count - 1] = params[count - 1] * 10 + (c - '0');
      if (params[count - 1] > 99) return key::Esc;
    } else if (c == ';') {
      if (count == 2) return key::Esc;
      count = 2;
    } else {
      break;
    }
  }
  if (i == n) return 0;
  used = i + 1;
  unsigned char final = seq[i];
  if (final == '~') return with_ctrl(key_for_tilde(params[0]), params[1]) ?: key::Esc;
  int code = key_for_final(final);
  if (code == 0) return key::Esc;
  return with_ctrl(code, params[1]);
}

}  // namespace daq
