/*
 * Translates an SDL scancode and modifier state into a BIOS key code in two steps. Three lookup
 * tables first sort the key into the typing block, the keypad or the special keys, and the
 * matching bios_key_for_ function then works out the code from the modifiers held. No scancode
 * appears in more than one table, so the order of the lookups does not affect the result. A key
 * found in none of them gives 0.
 */
#include "platform/sdl_keys.h"

#include "platform/keys.h"

namespace daq {

namespace {

// What each key of the typing block types unshifted (scancodes from 1 to 0 and from - to /
// are contiguous).
char typing_base(SDL_Scancode s) {
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return static_cast<char>('a' + (s - SDL_SCANCODE_A));
  // SDL places 0 after 9, so it needs its own case below: counting on from '1' would give ':'
  // instead.
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return static_cast<char>('1' + (s - SDL_SCANCODE_1));
  switch (s) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_RETURN: return '\r';
    case SDL_SCANCODE_ESCAPE: return 27;
    case SDL_SCANCODE_BACKSPACE: return '\b';
    case SDL_SCANCODE_TAB: return '\t';
    case SDL_SCANCODE_SPACE: return ' ';
    case SDL_SCANCODE_MINUS: return '-';
    case SDL_SCANCODE_EQUALS: return '=';
    case SDL_SCANCODE_LEFTBRACKET: return '[';
    case SDL_SCANCODE_RIGHTBRACKET: return ']';
    case SDL_SCANCODE_BACKSLASH: return '\\';
    case SDL_SCANCODE_SEMICOLON: return ';';
    case SDL_SCANCODE_APOSTROPHE: return '\'';
    case SDL_SCANCODE_GRAVE: return '`';
    case SDL_SCANCODE_COMMA: return ',';
    case SDL_SCANCODE_PERIOD: return '.';
    case SDL_SCANCODE_SLASH: return '/';
    default: return 0;
  }
}

// Returns the character printed on the key whatever the state of NumLock, which
// bios_key_for_keypad receives separately; 0 means the key is not on the keypad.
char keypad_key(SDL_Scancode s) {
  if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9) return static_cast<char>('1' + (s - SDL_SCANCODE_KP_1));
  switch (s) {
    case SDL_SCANCODE_KP_0: return '0';
    case SDL_SCANCODE_KP_PERIOD: return '.';
    case SDL_SCANCODE_KP_PLUS: return '+';
    case SDL_SCANCODE_KP_MINUS: return '-';
    case SDL_SCANCODE_KP_MULTIPLY: return '*';
    case SDL_SCANCODE_KP_DIVIDE: return '/';
    case SDL_SCANCODE_KP_ENTER: return '\r';
    default: return 0;
  }
}

// The function keys F1..F10 and the grey editing block; -1 for others.
int special_key(SDL_Scancode s) {
  // The offset carries over directly, so F3 becomes Special::F1 + 2; this needs F1 to F10 to be
  // consecutive in Special as well.
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10) return static_cast<int>(Special::F1) + (s - SDL_SCANCODE_F1);
  switch (s) {
    case SDL_SCANCODE_UP: return static_cast<int>(Special::Up);
    case SDL_SCANCODE_DOWN: return static_cast<int>(Special::Down);
    case SDL_SCANCODE_LEFT: return static_cast<int>(Special::Left);
    case SDL_SCANCODE_RIGHT: return static_cast<int>(Special::Right);
    case SDL_SCANCODE_HOME: return static_cast<int>(Special::Home);
    case SDL_SCANCODE_END: return static_cast<int>(Special::End);
    case SDL_SCANCODE_PAGEUP: return static_cast<int>(Special::PageUp);
    case SDL_SCANCODE_PAGEDOWN: return static_cast<int>(Special::PageDown);
    case SDL_SCANCODE_INSERT: return static_cast<int>(Special::Insert);
    case SDL_SCANCODE_DELETE: return static_cast<int>(Special::Delete);
    default: return -1;
  }
}

}  // namespace

int bios_key_for_sdl(SDL_Scancode scancode, Uint16 mod) {
  unsigned held = 0;
  // Each of these masks covers both the left and the right key, so either one counts as held.
  if (mod & KMOD_SHIFT) held |= kShiftHeld;
  if (mod & KMOD_CTRL) held |= kCtrlHeld;
  if (mod & KMOD_ALT) held |= kAltHeld;
  // Caps Lock is passed apart from Shift, since base is always the unshifted character and the
  // callee has to combine the two.
  if (char base = typing_base(scancode)) return bios_key_for_typing(base, held, (mod & KMOD_CAPS) != 0);
  if (char pad = keypad_key(scancode)) return bios_key_for_keypad(pad, held, (mod & KMOD_NUM) != 0);
  int special = special_key(scancode);
  // The -1 must be caught before the cast, as it names no Special key.
  return special < 0 ? 0 : bios_key_for_special(static_cast<Special>(special), held);
}

}  // namespace daq
