#pragma once
// BIOS key codes (scan code x 256 + character) of a US keyboard, and the mapping of terminal
// bytes and escape sequences onto them.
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

// The key code of one plain byte (letters, digits, punctuation, control characters).
int bios_key_for_byte(unsigned char c);

// Decodes an escape sequence that starts with ESC at seq[0]. Returns the key code and sets
// used to the bytes consumed; returns 0 when seq is a prefix of a longer sequence (more bytes
// are needed), and Esc alone (used = 1) when it is no known sequence.
int bios_key_for_escape(const unsigned char* seq, size_t n, size_t& used);

}  // namespace daq
