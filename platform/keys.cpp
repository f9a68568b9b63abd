#include "platform/keys.h"

#include <cstdint>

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

int scan_of_letter(char lower) { return kScanOfPrintable[lower - 32]; }

// Every code of a key by the modifier read first: plain, Shift, Ctrl, Alt.
struct Codes {
  uint16_t plain, shift, ctrl, alt;
};

constexpr Codes kSpecial[] = {
    {0x3B00, 0x5400, 0x5E00, 0x6800}, {0x3C00, 0x5500, 0x5F00, 0x6900},  // F1 F2
    {0x3D00, 0x5600, 0x6000, 0x6A00}, {0x3E00, 0x5700, 0x6100, 0x6B00},  // F3 F4
    {0x3F00, 0x5800, 0x6200, 0x6C00}, {0x4000, 0x5900, 0x6300, 0x6D00},  // F5 F6
    {0x4100, 0x5A00, 0x6400, 0x6E00}, {0x4200, 0x5B00, 0x6500, 0x6F00},  // F7 F8
    {0x4300, 0x5C00, 0x6600, 0x7000}, {0x4400, 0x5D00, 0x6700, 0x7100},  // F9 F10
    {0x8500, 0x8700, 0x8900, 0x8B00}, {0x8600, 0x8800, 0x8A00, 0x8C00},  // F11 F12
    {0x4800, 0x4800, 0x8D00, 0x9800}, {0x5000, 0x5000, 0x9100, 0xA000},  // Up Down
    {0x4B00, 0x4B00, 0x7300, 0x9B00}, {0x4D00, 0x4D00, 0x7400, 0x9D00},  // Left Right
    {0x4700, 0x4700, 0x7700, 0x9700}, {0x4F00, 0x4F00, 0x7500, 0x9F00},  // Home End
    {0x4900, 0x4900, 0x8400, 0x9900}, {0x5100, 0x5100, 0x7600, 0xA100},  // PageUp PageDown
    {0x5200, 0x5200, 0x9200, 0xA200}, {0x5300, 0x5300, 0x9300, 0xA300},  // Insert Delete
    {0x4C00, 0x4C00, 0x8F00, 0x0000},                                    // Centre
};

int pick(const Codes& c, unsigned modifiers) {
  if (modifiers & kAltHeld) return c.alt;
  if (modifiers & kCtrlHeld) return c.ctrl;
  if (modifiers & kShiftHeld) return c.shift;
  return c.plain;
}

// The typing keys that are not letters: what they type unshifted and shifted, their scan code
// and their Ctrl and Alt codes.
struct TypingKey {
  char base, shifted;
  uint16_t ctrl, alt;
};

constexpr TypingKey kTyping[] = {
    {'`', '~', 0, 0x2900},     {'1', '!', 0, 0x7800},      {'2', '@', 0x0300, 0x7900},
    {'3', '#', 0, 0x7A00},     {'4', '$', 0, 0x7B00},      {'5', '%', 0, 0x7C00},
    {'6', '^', 0x071E, 0x7D00}, {'7', '&', 0, 0x7E00},     {'8', '*', 0, 0x7F00},
    {'9', '(', 0, 0x8000},     {'0', ')', 0, 0x8100},      {'-', '_', 0x0C1F, 0x8200},
    {'=', '+', 0, 0x8300},     {'[', '{', 0x1A1B, 0x1A00}, {']', '}', 0x1B1D, 0x1B00},
    {'\\', '|', 0x2B1C, 0x2B00}, {';', ':', 0, 0x2700},    {'\'', '"', 0, 0x2800},
    {',', '<', 0, 0x3300},     {'.', '>', 0, 0x3400},      {'/', '?', 0, 0x3500},
    {' ', ' ', 0x3920, 0x3920},
};

// Keys whose codes do not follow from the character they type.
constexpr Codes kEnter = {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00};
constexpr Codes kTab = {0x0F09, 0x0F00, 0x9400, 0xA500};
constexpr Codes kBackspace = {0x0E08, 0x0E08, 0x0E7F, 0x0E00};
constexpr Codes kEscape = {0x011B, 0x011B, 0x011B, 0x0100};

constexpr Codes kPadPlus = {0x4E2B, 0x4E2B, 0x9000, 0x4E00};
constexpr Codes kPadMinus = {0x4A2D, 0x4A2D, 0x8E00, 0x4A00};
constexpr Codes kPadTimes = {0x372A, 0x372A, 0x9600, 0x3700};
constexpr Codes kPadDivide = {0x352F, 0x352F, 0x9500, 0xA400};
constexpr Codes kPadEnter = {0x1C0D, 0x1C0D, 0x1C0A, 0xA600};

// The editing key on each keypad digit '0'..'9'.
constexpr Special kPadEditing[10] = {
    Special::Insert, Special::End,  Special::Down,   Special::PageDown, Special::Left,
    Special::Centre, Special::Right, Special::Home,  Special::Up,       Special::PageUp,
};

// Shift-F1..F10, Alt-F, Ctrl-F and the rest: xterm's modifier parameter is 1 + the bits
// Shift 1, Alt 2, Ctrl 4, Meta 8 (Meta counts as Alt).
unsigned modifiers_of_parameter(int m) {
  if (m < 2) return 0;
  unsigned bits = static_cast<unsigned>(m - 1);
  unsigned mods = 0;
  if (bits & 1) mods |= kShiftHeld;
  if (bits & (2 | 8)) mods |= kAltHeld;
  if (bits & 4) mods |= kCtrlHeld;
  return mods;
}

// The key of "ESC [ n ~"; -1 for a number no key sends.
int special_of_tilde(int n) {
  switch (n) {
    case 1: case 7: return static_cast<int>(Special::Home);
    case 2: return static_cast<int>(Special::Insert);
    case 3: return static_cast<int>(Special::Delete);
    case 4: case 8: return static_cast<int>(Special::End);
    case 5: return static_cast<int>(Special::PageUp);
    case 6: return static_cast<int>(Special::PageDown);
    case 11: case 12: case 13: case 14: case 15: return static_cast<int>(Special::F1) + n - 11;
    case 17: case 18: case 19: case 20: case 21: return static_cast<int>(Special::F6) + n - 17;
    case 23: case 24: return static_cast<int>(Special::F11) + n - 23;
    default: return -1;
  }
}

// The key of the final byte of "ESC [ 1 ; m X" and "ESC O X"; -1 for none.
int special_of_final(unsigned char c) {
  switch (c) {
    case 'A': return static_cast<int>(Special::Up);
    case 'B': return static_cast<int>(Special::Down);
    case 'C': return static_cast<int>(Special::Right);
    case 'D': return static_cast<int>(Special::Left);
    case 'E': return static_cast<int>(Special::Centre);
    case 'H': return static_cast<int>(Special::Home);
    case 'F': return static_cast<int>(Special::End);
    case 'P': case 'Q': case 'R': case 'S': return static_cast<int>(Special::F1) + (c - 'P');
    default: return -1;
  }
}

// The keypad in application mode: "ESC O p".."ESC O y" are the digits and so on.
int keypad_of_application_final(unsigned char c) {
  if (c >= 'p' && c <= 'y') return bios_key_for_keypad(static_cast<char>('0' + (c - 'p')), 0, true);
  switch (c) {
    case 'n': return bios_key_for_keypad('.', 0, true);
    case 'M': return bios_key_for_keypad('\r', 0, true);
    case 'k': return bios_key_for_keypad('+', 0, true);
    case 'm': return bios_key_for_keypad('-', 0, true);
    case 'j': return bios_key_for_keypad('*', 0, true);
    case 'o': return bios_key_for_keypad('/', 0, true);
    default: return 0;
  }
}

bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

// Longest control sequence taken as one: longer runs are no key's.
constexpr size_t kLongestSequence = 16;

// "ESC [ parameters final": parameters and intermediates 0x20-0x3F, a final 0x40-0x7E.
int decode_csi(const unsigned char* seq, size_t n, size_t& used, bool more_may_come) {
  int params[2] = {0, 0};
  int count = 1;
  size_t i = 2;
  for (; i < n && i < kLongestSequence; ++i) {
    unsigned char c = seq[i];
    if (c >= '0' && c <= '9') {
      if (count <= 2 && params[count - 1] < 1000) params[count - 1] = params[count - 1] * 10 + (c - '0');
    } else if (c == ';') {
      ++count;
    } else if (c < 0x20 || c > 0x3F) {
      break;
    } else {
      count = 3;  // other parameter or intermediate bytes: a sequence of no key
    }
  }
  if (i == n && n < kLongestSequence && more_may_come) {
    used = 0;
    return 0;
  }
  unsigned char final = i < n ? seq[i] : 0;
  if (final < 0x40 || final > 0x7E) {  // cut short or broken: the Esc key alone
    used = 1;
    return key::Esc;
  }
  used = i + 1;
  if (count > 2) return 0;
  int special = final == '~' ? special_of_tilde(params[0]) : special_of_final(final);
  if (special < 0 || (final != '~' && params[0] > 1)) return 0;
  return bios_key_for_special(static_cast<Special>(special), modifiers_of_parameter(params[1]));
}

// "ESC O final": F1-F4, the cursor keys in application mode, the keypad in application mode.
// Anything else after "ESC O" is Alt-O.
int decode_ss3(const unsigned char* seq, size_t n, size_t& used, bool more_may_come) {
  if (n < 3) {
    used = more_may_come ? 0 : 2;
    return more_may_come ? 0 : bios_key_for_typing('o', kAltHeld);
  }
  int special = special_of_final(seq[2]);
  int code = special >= 0 ? bios_key_for_special(static_cast<Special>(special), 0)
                          : keypad_of_application_final(seq[2]);
  if (code == 0) {
    used = 2;
    return bios_key_for_typing('o', kAltHeld);
  }
  used = 3;
  return code;
}

}  // namespace

int bios_key_for_special(Special k, unsigned modifiers) {
  return pick(kSpecial[static_cast<int>(k)], modifiers);
}

int bios_key_for_typing(char base, unsigned modifiers, bool caps_lock) {
  if (base >= 'a' && base <= 'z') {
    int scan = scan_of_letter(base);
    if (modifiers & kAltHeld) return scan << 8;
    if (modifiers & kCtrlHeld) return scan << 8 | (base - 'a' + 1);
    bool capital = ((modifiers & kShiftHeld) != 0) != caps_lock;
    return scan << 8 | (capital ? base - 'a' + 'A' : base);
  }
  switch (base) {
    case '\r': return pick(kEnter, modifiers);
    case '\t': return pick(kTab, modifiers);
    case '\b': return pick(kBackspace, modifiers);
    case 27: return pick(kEscape, modifiers);
    default: break;
  }
  for (const TypingKey& t : kTyping) {
    if (t.base != base) continue;
    if (modifiers & kAltHeld) return t.alt;
    if (modifiers & kCtrlHeld) return t.ctrl;
    int scan = kScanOfPrintable[base - 32];
    return scan << 8 | static_cast<unsigned char>(modifiers & kShiftHeld ? t.shifted : t.base);
  }
  return 0;
}

int bios_key_for_keypad(char pad, unsigned modifiers, bool num_lock) {
  switch (pad) {
    case '+': return pick(kPadPlus, modifiers);
    case '-': return pick(kPadMinus, modifiers);
    case '*': return pick(kPadTimes, modifiers);
    case '/': return pick(kPadDivide, modifiers);
    case '\r': return pick(kPadEnter, modifiers);
    default: break;
  }
  Special editing;
  if (pad >= '0' && pad <= '9') {
    editing = kPadEditing[pad - '0'];
  } else if (pad == '.') {
    editing = Special::Delete;
  } else {
    return 0;
  }
  // Alt with a keypad key composes a character code; the key itself gives none.
  if (modifiers & kAltHeld) return 0;
  if (modifiers & kCtrlHeld) return bios_key_for_special(editing, kCtrlHeld);
  bool digits = num_lock != ((modifiers & kShiftHeld) != 0);
  if (!digits) return bios_key_for_special(editing, 0);
  return bios_key_for_special(editing, 0) | static_cast<unsigned char>(pad);
}

int bios_key_for_byte(unsigned char c) {
  switch (c) {
    case '\r': case '\n': return key::Enter;
    case 27: return key::Esc;
    case 8: case 127: return key::Backspace;
    case '\t': return key::Tab;
    case 0: return bios_key_for_typing('2', kCtrlHeld);
    case 28: return bios_key_for_typing('\\', kCtrlHeld);
    case 29: return bios_key_for_typing(']', kCtrlHeld);
    case 30: return bios_key_for_typing('6', kCtrlHeld);
    case 31: return bios_key_for_typing('-', kCtrlHeld);
    default: break;
  }
  if (c >= 1 && c <= 26) return bios_key_for_typing(static_cast<char>('a' + c - 1), kCtrlHeld);
  if (c >= 32 && c < 127) return kScanOfPrintable[c - 32] << 8 | c;
  return c;
}

int bios_key_for_escape(const unsigned char* seq, size_t n, size_t& used, bool more_may_come) {
  used = 1;
  if (n < 2) {
    if (more_may_come) used = 0;
    return more_may_come ? 0 : key::Esc;
  }
  unsigned char c = seq[1];
  if (c == '[') return decode_csi(seq, n, used, more_may_come);
  if (c == 'O') return decode_ss3(seq, n, used, more_may_come);
  if (is_letter(c)) {
    used = 2;
    return bios_key_for_typing(lower(c), kAltHeld);
  }
  return key::Esc;
}

}  // namespace daq
