#pragma once
// The 8 x 8 bitmap font of the graphics adapter and of the window's text screen: eight rows
// per character, the most significant bit of a row its leftmost pixel.
#include <cstdint>

namespace daq {

// The rows of a character; characters without a glyph of their own are drawn blank.
const uint8_t* font8x8_glyph(unsigned char c);

}  // namespace daq
