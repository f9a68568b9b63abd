#pragma once
// The window's key presses as BIOS key codes: SDL's scancodes name the keys by their place on a
// US keyboard, so a key gives the code the PC BIOS gives for that key with the modifiers and
// lock states held.
#include <SDL_keycode.h>
#include <SDL_scancode.h>

namespace daq {

// The code of a key pressed with the modifiers mod (SDL's KMOD_ bits, NumLock and Caps Lock
// included); 0 for keys that give none: modifier and lock keys, F11 and F12 (F12 is the
// window's own key for a picture), keys a US PC keyboard does not have.
int bios_key_for_sdl(SDL_Scancode scancode, Uint16 mod);

}  // namespace daq
