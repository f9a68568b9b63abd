#include "files/text_spectrum.h"
#include "platform/peer_file.h"

#include <algorithm>
#include <cstdint>

namespace daq {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The next number of the header line, white space around it; false at the end of the text
// or on anything else.
bool next_number(const char*& p, const char* end, uint64_t limit, uint32_t& value) {
  while (p < end && is_space(*p)) ++p;
  if (p == end || *p < '0' || *p > '9') return false;
  uint64_t v = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    v = v * 10 + static_cast<uint64_t>(*p++ - '0');
    // Checked after each digit, so v stays far below the 64-bit limit however long the digit run
    // is.
    if (v > limit) return false;
  }
  if (p < end && !is_space(*p)) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

// A channel value: written as "%08u" with nothing between values, so one value is at most
// eight digits after any white space, and the next may follow at once.
bool next_value(const char*& p, const char* end, uint32_t& value) {
  while (p < end && is_space(*p)) ++p;
  uint32_t v = 0;
  int digits = 0;
  // Stopping at eight digits splits touching fields: "0000001200000034" gives 12, then 34. Eight
  // digits also cannot overflow v.
  for (; digits < 8 && p < end && *p >= '0' && *p <= '9'; ++digits) v = v * 10 + static_cast<uint32_t>(*p++ - '0');
  if (digits == 0 || v > UINT16_MAX) return false;
  value = v;
  return true;
}

}  // namespace

void write_text_header(FILE* f, const TextHeader& h) {
  std::fprintf(f, " %07u %07u %07u %07u %07lu %07lu\n", h.disk, h.tag, h.first, h.last,
               static_cast<unsigned long>(h.date), static_cast<unsigned long>(h.time));
}

size_t format_text_values(const uint16_t* values, size_t count, bool hex, size_t index, char* out) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  char* p = out;
  for (size_t i = 0; i < count; ++i) {
    unsigned v = values[i];
    if (hex) {
      p[0] = kHexDigits[(v >> 12) & 15];
      p[1] = kHexDigits[(v >> 8) & 15];
      p[2] = kHexDigits[(v >> 4) & 15];
      p[3] = kHexDigits[v & 15];
      p += 4;
    } else {
      // "%08u" of a 16-bit value: three zeros, then five digits.
      p[0] = p[1] = p[2] = '0';
      for (int k = 7; k >= 3; --k) {
        p[k] = static_cast<char>('0' + v % 10);
        v /= 10;
      }
      p += 8;
    }
    if ((index + i + 1) % 10 == 0) *p++ = '\n';
  }
  return static_cast<size_t>(p - out);
}

void write_text_values(FILE* f, const uint16_t* values, int32_t count, bool hex) {
  // Formatted into a buffer and written in large blocks.
  constexpr size_t kValuesPerBlock = 8000;
  char block[kValuesPerBlock * kMaxTextValueBytes];
  for (int32_t done = 0; done < count;) {
    const size_t n = std::min<size_t>(kValuesPerBlock, static_cast<size_t>(count - done));
    const size_t bytes = format_text_values(values + done, n, hex, static_cast<size_t>(done), block);
    if (std::fwrite(block, 1, bytes, f) != bytes) return;  // the stream keeps the error for its caller
    done += static_cast<int32_t>(n);
  }
}

TextError parse_text_spectrum(const char* text, size_t size, TextSpectrum& out) {
  const char* p = text;
  const char* end = text + size;
  uint32_t* fields[6] = {&out.header.disk, &out.header.tag,  &out.header.first,
                         &out.header.last, &out.header.date, &out.header.time};
  for (uint32_t* field : fields)
    if (!next_number(p, end, UINT32_MAX, *field)) return TextError::bad_header;
  const TextHeader& h = out.header;
  if (h.first > h.last) return TextError::bad_range;
  // Comparing the difference avoids the wrap of last - first + 1 when the range is 0 to
  // 4294967295. Channels 0 to 32766 still pass, and the allocation below stays bounded.
  if (h.last - h.first >= 32767) return TextError::too_long;
  size_t count = h.last - h.first + 1;
  out.values.assign(count, 0);
  for (size_t i = 0; i < count; ++i) {
    uint32_t v;
    const char* at = p;
    if (!next_value(p, end, v)) {
      while (at < end && is_space(*at)) ++at;
      // Only white space left means the text ran out; anything else is a malformed or too large
      // value.
      return at == end ? TextError::too_few_values : TextError::bad_value;
    }
    out.values[i] = static_cast<uint16_t>(v);
  }
  return TextError::none;
}

const char* text_error_text(TextError e) {
  switch (e) {
    case TextError::none: return "ok";
    case TextError::bad_header: return "the header line does not hold six numbers";
    case TextError::bad_range: return "the first channel is above the last";
    case TextError::too_long: return "more than 32767 channels";
    case TextError::bad_value: return "a value is not a number from 0 to 65535";
    case TextError::too_few_values: return "fewer values than the header announces";
  }
  return "?";
}

bool read_whole_file(const std::string& path, std::string& bytes, size_t max_bytes, Platform* platform) {
  // A FIFO is opened without waiting for its writer (platform/peer_file.h).
  int error = 0;
  FILE* f = open_for_reading(platform, path, error);
  if (!f) return false;
  bytes.clear();
  char buf[65536];
  size_t n;
  while (bytes.size() < max_bytes && (n = std::fread(buf, 1, std::min(sizeof buf, max_bytes - bytes.size()), f)) > 0)
    bytes.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace daq
