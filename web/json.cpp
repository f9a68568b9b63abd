/*
 * Appends JSON text to one string in call order, with a single flag deciding where commas go.
 * Opening brackets, keys and values call separate() first; open and key then clear the flag, so
 * what follows a bracket or a colon gets no comma, and close sets it again. The caller must pair
 * the brackets and put a key before each member of an object, since nothing here checks it.
 */
#include "web/json.h"

#include <charconv>
#include <cmath>

namespace daq {

namespace {

// Length of the UTF-8 sequence starting at s[i] (1 to 4), or 0 when it is not one.
size_t utf8_sequence(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = byte(i);
  size_t n;
  if (b < 0x80) return 1;
  // C0 and C1 are left out because they could start only overlong forms of ASCII.
  if (b >= 0xC2 && b <= 0xDF) n = 2;
  else if (b >= 0xE0 && b <= 0xEF) n = 3;
  else if (b >= 0xF0 && b <= 0xF4) n = 4;
  else return 0;
  // Checked before the following bytes are read: a text cut in the middle of a character counts as
  // not UTF-8.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  // No overlong forms, no surrogates, nothing above U+10FFFF.
  if (b == 0xE0 && byte(i + 1) < 0xA0) return 0;
  if (b == 0xED && byte(i + 1) > 0x9F) return 0;
  if (b == 0xF0 && byte(i + 1) < 0x90) return 0;
  if (b == 0xF4 && byte(i + 1) > 0x8F) return 0;
  return n;
}

template <typename T>
void append_number(std::string& out, T n) {
  char b[32];
  const auto r = std::to_chars(b, b + sizeof b, n);
  out.append(b, r.ptr);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c >= 0x80) {
      const size_t n = utf8_sequence(text, i);
      if (n == 0) {
        out += "\xEF\xBF\xBD";
        // Only one byte is skipped, so reading resumes at the next: E2 82 41 gives two U+FFFD and
        // then A.
        ++i;
        continue;
      }
      out.append(text.substr(i, n));
      i += n;
      continue;
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  out += '"';
}

void JsonWriter::separate() {
  if (need_comma_) out_ += ',';
  need_comma_ = true;
}

JsonWriter& JsonWriter::open(char c) {
  separate();
  out_ += c;
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::close(char c) {
  out_ += c;
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  separate();
  append_json_string(out_, name);
  out_ += ':';
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
  separate();
  append_json_string(out_, text);
  return *this;
}

JsonWriter& JsonWriter::value(bool b) {
  separate();
  out_ += b ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::value(int64_t n) {
  separate();
  append_number(out_, n);
  return *this;
}

JsonWriter& JsonWriter::value(uint64_t n) {
  separate();
  append_number(out_, n);
  return *this;
}

JsonWriter& JsonWriter::value(double x) {
  separate();
  if (std::isfinite(x)) append_number(out_, x);
  else out_ += "null";
  return *this;
}

// A conversion to double would print 0.1f as 0.10000000149011612; here it is 0.1.
JsonWriter& JsonWriter::value(float x) {
  separate();
  if (std::isfinite(x)) append_number(out_, x);
  else out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::counts(const uint16_t* channels, int32_t n) {
  begin_array();
  // Five digits at most (65535) and a comma for each count, plus room for the brackets.
  out_.reserve(out_.size() + static_cast<size_t>(n) * 6 + 2);
  char b[8];
  for (int32_t i = 0; i < n; ++i) {
    // Commas are written here without separate(); end_array() sets the flag for whatever follows.
    if (i) out_ += ',';
    const auto r = std::to_chars(b, b + sizeof b, channels[i]);
    out_.append(b, r.ptr);
  }
  return end_array();
}

}  // namespace daq
