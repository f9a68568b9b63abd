#pragma once
// Pictures of the framebuffer as PNG files (libpng): indexed colour with the EGA palette, one
// framebuffer pixel per PNG pixel.
#include <cstdint>
#include <string>
#include <vector>

namespace daq {

// Writes width x height colour numbers (0-15) to path. The file is written under a temporary
// name in the same folder and renamed into place when whole; an existing file is not
// replaced ("file exists"). A path naming a device or a FIFO is written directly. False with
// the reason in error.
bool write_png(const std::string& path, const uint8_t* pixels, int width, int height, std::string& error);

// Reads a PNG written by write_png (or any 8-bit indexed or RGB PNG) back as RGB triples
// (tests compare pictures with it). False with the reason in error.
bool read_png_rgb(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height, std::string& error);

}  // namespace daq
