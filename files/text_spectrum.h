#pragma once
// The text spectrum format (".dat" files and event files): one header line with six numbers
// (disk, tag, first channel, last channel, date, time), then the values as eight-digit fields
// with nothing between them, ten to a line; the last line ends with a newline only when the
// count is a multiple of ten.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace daq {

class Platform;

struct TextHeader {
  uint32_t disk = 0;
  uint32_t tag = 0;
  uint32_t first = 0;
  uint32_t last = 0;
  uint32_t date = 0;
  uint32_t time = 0;
};

void write_text_header(FILE* f, const TextHeader& h);
// Writes count values, "%08u" each (or "%04x" when hex), "\n" after every tenth.
void write_text_values(FILE* f, const uint16_t* values, int32_t count, bool hex = false);
// The one formatter of those values: count values into out, the first being value number
// index of the file (for the line ends); returns the bytes written, at most
// count * kMaxTextValueBytes.
inline constexpr size_t kMaxTextValueBytes = 9;
size_t format_text_values(const uint16_t* values, size_t count, bool hex, size_t index, char* out);

struct TextSpectrum {
  TextHeader header;
  std::vector<uint16_t> values;  // last - first + 1 of them
};

enum class TextError { none, bad_header, bad_range, too_long, bad_value, too_few_values };
// Parses a whole file. The header must hold six unsigned numbers with first <= last
// (bad_range) and at most 32767 channels (too_long), followed by that many values of 0 to 65535; anything else refuses
// the file. Whatever follows the last value is not looked at.
TextError parse_text_spectrum(const char* text, size_t size, TextSpectrum& out);
const char* text_error_text(TextError e);

// Reads a file into bytes, at most max_bytes of it; false when it cannot be opened or read.
// A FIFO or device is waited for polling the platform, when given (platform/peer_file.h).
bool read_whole_file(const std::string& path, std::string& bytes, size_t max_bytes = SIZE_MAX,
                     Platform* platform = nullptr);

// More than any text spectrum the system writes (32767 values of 9 bytes and a header),
// with room for hand-edited spacing: a text file is read no further.
inline constexpr size_t kMaxTextFileBytes = 4 << 20;

}  // namespace daq
