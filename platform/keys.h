#pragma once
// BIOS key codes (scan code x 256 + character) of a US keyboard, and the mapping of terminal
// bytes and escape sequences onto them. The window's keys (sdl_keys.h) use the same tables, so
// a key gives the same code from the window, the terminal and a pipe.
#include <cstddef>

namespace daq {

namespace key {
inline constexpr int Enter = 0x1C0D, Esc = 0x011B, Backspace = 0x0E08, Tab = 0x0F09;
inline constexpr int Up = 0x4800, Down = 0x5000, Left = 0x4B00, Right = 0x4D00;
inline constexpr int Home = 0x4700, End = 0x4F00, PageUp = 0x4900, PageDown = 0x5100;
inline constexpr int Insert = 0x5200, Delete = 0x5300;
inline constexpr int F1 = 0x3B00;       // F1..F10 are 0x3B00..0x4400
inline constexpr int CtrlF1 = 0x5E00;   // Ctrl-F1..Ctrl-F10 are 0x5E00..0x6700
inline constexpr int KeypadPlus = 0x4E2B, KeypadMinus = 0x4A2D;
constexpr int F(int n) { return F1 + (n - 1) * 0x100; }
constexpr int CtrlF(int n) { return CtrlF1 + (n - 1) * 0x100; }
}  // namespace key

// Modifier keys held down with a key (bits).
enum KeyModifier : unsigned { kShiftHeld = 1, kCtrlHeld = 2, kAltHeld = 4 };

// The keys that type no character: function keys and the editing keys (the grey block, or
// the keypad with NumLock off). Centre is keypad 5 with NumLock off.
enum class Special {
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete, Centre,
};

// The code of a special key with the modifiers held (Alt before Ctrl before Shift, as the
// BIOS reads them); 0 where the BIOS gives no code.
int bios_key_for_special(Special k, unsigned modifiers);

// A key of the typing block, named by what it types unshifted on a US keyboard: 'a'..'z',
// '0'..'9', the punctuation keys, ' ', '\r' (Enter), '\t' (Tab), '\b' (Backspace), 27 (Esc).
// Caps Lock turns the letters to capitals (Shift turns them back). 0 where the BIOS gives no
// code (Ctrl with most digits and punctuation).
int bios_key_for_typing(char base, unsigned modifiers, bool caps_lock = false);

// A key of the numeric keypad: '0'..'9', '.', '+', '-', '*', '/', '\r' (its Enter). With
// NumLock on the digits and '.' type themselves, with it off (or Shift held) they are the
// editing keys. 0 where the BIOS gives no code (Alt with a digit composes a character code).
int bios_key_for_keypad(char pad, unsigned modifiers, bool num_lock);

// The key code of one plain byte (letters, digits, punctuation, control characters).
int bios_key_for_byte(unsigned char c);

// Decodes what a terminal sends from an ESC at seq[0]: the xterm sequences of the function,
// cursor and editing keys (with Shift, Alt and Ctrl as ";2", ";3", ";5"), the keypad in
// application mode, and Esc then a letter as Alt with that letter. Sets used to the bytes the
// key took and returns its code; used = 0 when seq may be the start of a longer sequence and
// more bytes may come (more_may_come). A sequence that is whole but names no key is taken
// whole and gives code 0; an Esc followed by anything else is the Esc key alone (used = 1).
int bios_key_for_escape(const unsigned char* seq, size_t n, size_t& used, bool more_may_come = true);

}  // namespace daq
