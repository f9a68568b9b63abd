// The window's keys as the PC BIOS gives them with a US keyboard (no window needed).
#include <gtest/gtest.h>

#include "platform/keys.h"
#include <SDL_keyboard.h>

#include "platform/sdl_keys.h"

namespace daq {
namespace {

// Pins down the translation of SDL key presses into 16-bit BIOS key codes with a table of cases.
// Each row pairs an SDL scancode and a modifier mask with the code expected; the parameterised
// test runs once for each row and passes the pair to bios_key_for_sdl. SDL is not initialised and
// no events are pumped, since the translation is called directly with plain values. Rows share no
// state, so they can be added or reordered freely.
struct SdlCase {
  // A position on the keyboard, not a character: the 7 of the keypad and the 7 of the main row are
  // different scancodes.
  SDL_Scancode scancode;
  // KMOD_ bits or-ed together. Lock states travel in the same mask as held keys, so NumLock and
  // Caps Lock are inputs of a row too.
  Uint16 mod;
  // Scan code in the high byte, character in the low one: 0x2C7A is key 0x2C with 'z' (0x7A). A
  // key without a character has a low byte of 0, as F1 with 0x3B00, and a code of 0 altogether
  // means that no key is passed on.
  int code;
};

// SDL has a separate bit for each side of the keyboard, and these are the left ones. Rows that
// name KMOD_RSHIFT, KMOD_RCTRL or KMOD_RALT check that the right-hand keys count as well.
constexpr Uint16 kNone = KMOD_NONE, kShift = KMOD_LSHIFT, kCtrl = KMOD_LCTRL, kAlt = KMOD_LALT, kNum = KMOD_NUM;

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of SdlCase;
// otherwise a failing row is shown as raw bytes. The code comes out in decimal: 0x2C7A reads
// 11386.
void PrintTo(const SdlCase& c, std::ostream* os) {
  *os << "scancode " << static_cast<int>(c.scancode) << " mod " << c.mod << " -> " << c.code;
}

class SdlKeys : public ::testing::TestWithParam<SdlCase> {};

// The number at the end of a test's name is the row's position in the table, counted from 0, so a
// row inserted in the middle renumbers those after it.
TEST_P(SdlKeys, GiveTheBiosCode) {
  const SdlCase& c = GetParam();
  // std::hex affects only this message, so the mask is in hexadecimal here but in decimal in the
  // parameter's own text.
  EXPECT_EQ(bios_key_for_sdl(c.scancode, c.mod), c.code)
      << SDL_GetScancodeName(c.scancode) << " mod " << std::hex << c.mod;
}

// The rows with two modifiers fix which one wins: Shift undoes Caps Lock (0x266C is 'l' again),
// Ctrl overrides Shift (A gives 0x1E01), and Alt with Shift equals Alt alone.
INSTANTIATE_TEST_SUITE_P(
    Keys, SdlKeys,
    ::testing::Values(
        // Letters, digits and punctuation, with Shift and Caps Lock.
        SdlCase{SDL_SCANCODE_Z, kNone, 0x2C7A}, SdlCase{SDL_SCANCODE_Z, kShift, 0x2C5A},
        SdlCase{SDL_SCANCODE_L, KMOD_CAPS, 0x264C}, SdlCase{SDL_SCANCODE_L, KMOD_CAPS | KMOD_RSHIFT, 0x266C},
        SdlCase{SDL_SCANCODE_1, kNone, 0x0231}, SdlCase{SDL_SCANCODE_4, kNone, 0x0534},
        SdlCase{SDL_SCANCODE_0, kNone, 0x0B30}, SdlCase{SDL_SCANCODE_1, kShift, 0x0221},
        SdlCase{SDL_SCANCODE_EQUALS, kShift, 0x0D2B}, SdlCase{SDL_SCANCODE_MINUS, kNone, 0x0C2D},
        SdlCase{SDL_SCANCODE_PERIOD, kNone, 0x342E}, SdlCase{SDL_SCANCODE_COMMA, kNone, 0x332C},
        SdlCase{SDL_SCANCODE_PERIOD, kShift, 0x343E}, SdlCase{SDL_SCANCODE_COMMA, kShift, 0x333C},
        SdlCase{SDL_SCANCODE_SLASH, kShift, 0x353F}, SdlCase{SDL_SCANCODE_GRAVE, kShift, 0x297E},
        SdlCase{SDL_SCANCODE_SPACE, kNone, 0x3920}, SdlCase{SDL_SCANCODE_APOSTROPHE, kShift, 0x2822},
        // Ctrl-letters, Alt combinations.
        SdlCase{SDL_SCANCODE_Z, kCtrl, 0x2C1A}, SdlCase{SDL_SCANCODE_X, KMOD_RCTRL, 0x2D18},
        SdlCase{SDL_SCANCODE_A, kCtrl | kShift, 0x1E01}, SdlCase{SDL_SCANCODE_X, kAlt, 0x2D00},
        SdlCase{SDL_SCANCODE_G, KMOD_RALT, 0x2200}, SdlCase{SDL_SCANCODE_C, kAlt | kShift, 0x2E00},
        SdlCase{SDL_SCANCODE_1, kAlt, 0x7800}, SdlCase{SDL_SCANCODE_1, kCtrl, 0},
        // Enter (main and keypad), Esc, Backspace, Tab.
        SdlCase{SDL_SCANCODE_RETURN, kNone, 0x1C0D}, SdlCase{SDL_SCANCODE_KP_ENTER, kNone, 0x1C0D},
        SdlCase{SDL_SCANCODE_KP_ENTER, kNum, 0x1C0D}, SdlCase{SDL_SCANCODE_ESCAPE, kNone, 0x011B},
        SdlCase{SDL_SCANCODE_BACKSPACE, kNone, 0x0E08}, SdlCase{SDL_SCANCODE_TAB, kNone, 0x0F09},
        SdlCase{SDL_SCANCODE_TAB, kShift, 0x0F00},
        // Function keys: plain, Shift, Ctrl, Alt; F11 and F12 are not passed on.
        SdlCase{SDL_SCANCODE_F1, kNone, 0x3B00}, SdlCase{SDL_SCANCODE_F10, kNone, 0x4400},
        SdlCase{SDL_SCANCODE_F1, kShift, 0x5400}, SdlCase{SDL_SCANCODE_F10, kShift, 0x5D00},
        SdlCase{SDL_SCANCODE_F1, kCtrl, 0x5E00}, SdlCase{SDL_SCANCODE_F3, kCtrl, 0x6000},
        SdlCase{SDL_SCANCODE_F10, kCtrl, 0x6700}, SdlCase{SDL_SCANCODE_F1, kAlt, 0x6800},
        SdlCase{SDL_SCANCODE_F10, kAlt, 0x7100}, SdlCase{SDL_SCANCODE_F11, kNone, 0},
        SdlCase{SDL_SCANCODE_F12, kNone, 0},
        // Arrows and the editing block, with Ctrl; NumLock does not change them.
        SdlCase{SDL_SCANCODE_UP, kNone, 0x4800}, SdlCase{SDL_SCANCODE_DOWN, kNum, 0x5000},
        SdlCase{SDL_SCANCODE_LEFT, kNone, 0x4B00}, SdlCase{SDL_SCANCODE_RIGHT, kShift, 0x4D00},
        SdlCase{SDL_SCANCODE_LEFT, kCtrl, 0x7300}, SdlCase{SDL_SCANCODE_RIGHT, kCtrl, 0x7400},
        SdlCase{SDL_SCANCODE_UP, kCtrl, 0x8D00}, SdlCase{SDL_SCANCODE_DOWN, kCtrl, 0x9100},
        SdlCase{SDL_SCANCODE_HOME, kNone, 0x4700}, SdlCase{SDL_SCANCODE_END, kNone, 0x4F00},
        SdlCase{SDL_SCANCODE_PAGEUP, kNone, 0x4900}, SdlCase{SDL_SCANCODE_PAGEDOWN, kNone, 0x5100},
        SdlCase{SDL_SCANCODE_INSERT, kNone, 0x5200}, SdlCase{SDL_SCANCODE_DELETE, kNone, 0x5300},
        SdlCase{SDL_SCANCODE_HOME, kCtrl, 0x7700}, SdlCase{SDL_SCANCODE_END, kCtrl, 0x7500},
        SdlCase{SDL_SCANCODE_PAGEUP, kCtrl, 0x8400}, SdlCase{SDL_SCANCODE_PAGEDOWN, kCtrl, 0x7600},
        // Keypad operators, whatever NumLock.
        SdlCase{SDL_SCANCODE_KP_PLUS, kNone, 0x4E2B}, SdlCase{SDL_SCANCODE_KP_MINUS, kNum, 0x4A2D},
        SdlCase{SDL_SCANCODE_KP_MULTIPLY, kNone, 0x372A},
        // Keypad digits with NumLock on ...
        SdlCase{SDL_SCANCODE_KP_7, kNum, 0x4737}, SdlCase{SDL_SCANCODE_KP_8, kNum, 0x4838},
        SdlCase{SDL_SCANCODE_KP_9, kNum, 0x4939}, SdlCase{SDL_SCANCODE_KP_4, kNum, 0x4B34},
        SdlCase{SDL_SCANCODE_KP_5, kNum, 0x4C35}, SdlCase{SDL_SCANCODE_KP_6, kNum, 0x4D36},
        SdlCase{SDL_SCANCODE_KP_1, kNum, 0x4F31}, SdlCase{SDL_SCANCODE_KP_2, kNum, 0x5032},
        SdlCase{SDL_SCANCODE_KP_3, kNum, 0x5133}, SdlCase{SDL_SCANCODE_KP_0, kNum, 0x5230},
        SdlCase{SDL_SCANCODE_KP_PERIOD, kNum, 0x532E},
        // ... and off: the editing keys.
        SdlCase{SDL_SCANCODE_KP_7, kNone, 0x4700}, SdlCase{SDL_SCANCODE_KP_8, kNone, 0x4800},
        SdlCase{SDL_SCANCODE_KP_9, kNone, 0x4900}, SdlCase{SDL_SCANCODE_KP_4, kNone, 0x4B00},
        SdlCase{SDL_SCANCODE_KP_5, kNone, 0x4C00}, SdlCase{SDL_SCANCODE_KP_6, kNone, 0x4D00},
        SdlCase{SDL_SCANCODE_KP_1, kNone, 0x4F00}, SdlCase{SDL_SCANCODE_KP_2, kNone, 0x5000},
        SdlCase{SDL_SCANCODE_KP_3, kNone, 0x5100}, SdlCase{SDL_SCANCODE_KP_0, kNone, 0x5200},
        SdlCase{SDL_SCANCODE_KP_PERIOD, kNone, 0x5300},
        // Modifier and lock keys alone give nothing.
        SdlCase{SDL_SCANCODE_LSHIFT, kShift, 0}, SdlCase{SDL_SCANCODE_NUMLOCKCLEAR, kNum, 0},
        SdlCase{SDL_SCANCODE_CAPSLOCK, KMOD_CAPS, 0}));

}  // namespace
}  // namespace daq
