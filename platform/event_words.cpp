#include "platform/event_words.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace daq {

namespace {

constexpr char kCtrlZ = 0x1A;

// The value of a hexadecimal digit, or -1.
struct HexDigits {
  int8_t value[256];
  constexpr HexDigits() : value() {
    for (int i = 0; i < 256; ++i) value[i] = -1;
    for (int i = 0; i < 10; ++i) value['0' + i] = static_cast<int8_t>(i);
    for (int i = 0; i < 6; ++i) {
      value['a' + i] = static_cast<int8_t>(10 + i);
      value['A' + i] = static_cast<int8_t>(10 + i);
    }
  }
};
constexpr HexDigits kHex;

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == kCtrlZ; }

size_t width_of(WordForm form) { return form == WordForm::kHex ? 4 : 8; }

// Parses exactly width characters at p; false when one is not a digit of the form. Eight
// decimal digits are checked and converted at once in one 64-bit word (the first character
// is the lowest byte).
inline bool parse_field(const char* p, WordForm form, uint32_t& v) {
  if (form == WordForm::kDecimal && std::endian::native != std::endian::little) {
    uint32_t x = 0;
    unsigned bad = 0;
    for (int i = 0; i < 8; ++i) {
      const unsigned digit = static_cast<unsigned char>(p[i]) - unsigned{'0'};
      bad |= digit > 9 ? 1u : 0u;
      x = x * 10 + digit;
    }
    v = x;
    return bad == 0;
  }
  if (form == WordForm::kDecimal) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    const bool digits = ((x & 0xF0F0F0F0F0F0F0F0ull) | (((x + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) ==
                        0x3333333333333333ull;
    x -= 0x3030303030303030ull;
    x = (x * 10 + (x >> 8)) & 0x00FF00FF00FF00FFull;
    x = (x * 100 + (x >> 16)) & 0x0000FFFF0000FFFFull;
    x = (x * 10000 + (x >> 32)) & 0xFFFFFFFFull;
    v = static_cast<uint32_t>(x);
    return digits;
  }
  int32_t x = 0;
  int bad = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = kHex.value[static_cast<unsigned char>(p[i])];
    bad |= digit;
    x = (x << 4) | (digit & 15);
  }
  v = static_cast<uint32_t>(x);
  return bad >= 0;
}

// The bytes of a bad field for a message: a damaged file's control characters would act on
// the terminal the message is shown on (and stay in the run log), so every byte that is not
// printable ASCII is shown as \r or \xNN.
std::string shown_bytes(const char* p, size_t n) {
  std::string shown;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == '\r') {
      shown += "\\r";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      shown += hex;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

}  // namespace

const char* word_form_name(WordForm form) { return form == WordForm::kHex ? "%04x" : "%08u"; }

EventWordReader::EventWordReader(size_t block_bytes) : capacity_(block_bytes < 64 ? 64 : block_bytes) {}

EventWordReader::~EventWordReader() { close(); }

void EventWordReader::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  memory_ = nullptr;
  pos_ = end_ = nullptr;
}

bool EventWordReader::fail(const std::string& reason) {
  if (!error_.empty()) return false;
  error_ = name_ + ":" + std::to_string(line_) + ": " + reason;
  // A header whose count is not the file's count: most likely the file is in the other form.
  if (header_.numbers && line_ >= 2 && count_read_ && header_.count != count_)
    error_ += " (the header gives " + std::to_string(header_.count) + " words: the file may be in " +
              (form_ == WordForm::kHex ? "decimal" : "hexadecimal") + ")";
  return false;
}

bool EventWordReader::open(const std::string& path, WordForm form) {
  close();
  name_ = path;
  error_.clear();
  line_ = 0;
  if (!buffer_) buffer_ = std::make_unique<char[]>(capacity_);
  // Opened without waiting (a FIFO without a writer would wait for ever), and read only when
  // it is a plain file.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) {
    const int e = errno;
    error_ = path + ": " + (e == ENOENT ? std::string("no such file") : std::strerror(e));
    return false;
  }
  struct stat st;
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    error_ = path + ": not a file";
    close();
    return false;
  }
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  pos_ = end_ = buffer_.get();
  input_done_ = false;
  return start(form);
}

bool EventWordReader::open_text(const std::string& name, const char* text, size_t size, WordForm form) {
  close();
  name_ = name;
  error_.clear();
  line_ = 0;
  memory_ = text;
  pos_ = text;
  end_ = text + size;
  input_done_ = true;
  return start(form);
}

bool EventWordReader::start(WordForm form) {
  form_ = form;
  text_ended_ = false;
  header_ = EventFileHeader();
  count_ = 0;
  count_read_ = false;
  given_ = 0;
  if (!read_header()) return false;
  line_ = 2;
  uint32_t v = 0;
  if (!skip_separators()) {
    --line_;
    return fail("no count");
  }
  if (!field(v)) return false;
  if (v > 0xFFFF)
    return fail("the count " + std::to_string(v) + " does not fit 16 bits: a file holds at most 65535 words");
  count_ = v;
  count_read_ = true;
  return true;
}

bool EventWordReader::fill() {
  if (input_done_) return false;
  char* base = buffer_.get();
  const size_t kept = static_cast<size_t>(end_ - pos_);
  if (pos_ != base) std::memmove(base, pos_, kept);
  pos_ = base;
  end_ = base + kept;
  while (true) {
    const ssize_t got = ::read(fd_, base + kept, capacity_ - kept);
    if (got > 0) {
      end_ = base + kept + got;
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail(std::string("cannot read: ") + std::strerror(errno));
    input_done_ = true;
    return false;
  }
}

bool EventWordReader::ensure(size_t n) {
  while (static_cast<size_t>(end_ - pos_) < n)
    if (!fill()) return static_cast<size_t>(end_ - pos_) >= n;
  return true;
}

bool EventWordReader::read_header() {
  line_ = 1;
  // The header line ends at its line feed; it fits the buffer by far.
  size_t scanned = 0;
  const char* nl = nullptr;
  while (true) {
    nl = static_cast<const char*>(std::memchr(pos_ + scanned, '\n', static_cast<size_t>(end_ - pos_) - scanned));
    if (nl) break;
    scanned = static_cast<size_t>(end_ - pos_);
    if (!memory_ && scanned >= capacity_) return fail("the header line has no end");
    if (memory_ || !fill()) break;
  }
  if (failed()) return false;
  const char* line_end = nl ? nl : end_;
  if (pos_ == end_) {
    line_ = 0;
    return fail("no header line");
  }
  const char* z = static_cast<const char*>(std::memchr(pos_, kCtrlZ, static_cast<size_t>(line_end - pos_)));
  if (z) {
    line_end = z;
    text_ended_ = true;
  }
  uint32_t f[6] = {};
  int n = 0;
  bool numbers = true;
  for (const char* p = pos_; p < line_end && numbers;) {
    while (p < line_end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
    if (p == line_end) break;
    uint64_t v = 0;
    const char* digits = p;
    while (p < line_end && *p >= '0' && *p <= '9' && v <= 0xFFFFFFFFu) v = v * 10 + static_cast<uint64_t>(*p++ - '0');
    if (p == digits || v > 0xFFFFFFFFu || n == 6 || (p < line_end && !is_separator(*p))) numbers = false;
    else f[n++] = static_cast<uint32_t>(v);
  }
  if (numbers && n == 6) header_ = {true, f[0], f[1], f[2], f[3], f[4], f[5]};
  pos_ = nl && !text_ended_ ? nl + 1 : end_;
  if (text_ended_ || !nl) {
    pos_ = end_;
    input_done_ = true;
  }
  return true;
}

bool EventWordReader::skip_separators() {
  skipped_lines_ = 0;
  while (true) {
    if (text_ended_ || !ensure(1)) return false;
    const char c = *pos_;
    if (c == ' ' || c == '\t') {
      ++pos_;
    } else if (c == '\n') {
      ++line_;
      ++skipped_lines_;
      ++pos_;
    } else if (c == '\r') {
      if (!ensure(2) || pos_[1] != '\n') return true;  // a lone carriage return is no separator
      ++pos_;
    } else if (c == kCtrlZ) {
      text_ended_ = true;
      return false;
    } else {
      return true;
    }
  }
}

bool EventWordReader::field(uint32_t& v) {
  const size_t width = width_of(form_);
  const bool whole = ensure(width);
  if (failed()) return false;
  const size_t have = static_cast<size_t>(end_ - pos_);
  size_t len = 0;
  while (len < have && len < width && !is_separator(pos_[len])) ++len;
  if (!whole || len < width || !parse_field(pos_, form_, v)) {
    const char* kind = form_ == WordForm::kHex ? "a 4-digit hexadecimal" : "an 8-digit decimal";
    return fail("'" + shown_bytes(pos_, len ? len : 1) + "' is not " + kind + " word");
  }
  pos_ += width;
  return true;
}

bool EventWordReader::read_all(std::vector<uint16_t>& words) {
  words.resize(count_);
  size_t at = 0;
  while (size_t n = next(words.data() + at, words.size() - at)) at += n;
  if (failed()) {
    words.clear();
    return false;
  }
  return true;
}

size_t EventWordReader::next(uint16_t* out, size_t max) {
  if (failed() || (fd_ < 0 && !memory_)) return 0;
  const size_t width = width_of(form_);
  size_t n = 0;
  while (n < max && given_ < count_) {
    // The plain path: a whole field at hand, then perhaps its line end.
    if (static_cast<size_t>(end_ - pos_) >= width + 2 || ensure(width + 2)) {
      const size_t room = std::min<size_t>(max - n, count_ - given_);
      size_t k = 0;
      while (k < room && static_cast<size_t>(end_ - pos_) >= width + 2) {
        uint32_t v;
        if (!parse_field(pos_, form_, v) || v > 0xFFFF) break;
        out[n + k++] = static_cast<uint16_t>(v);
        pos_ += width;
        if (*pos_ == '\n') {
          ++line_;
          ++pos_;
        } else if (*pos_ == '\r' && pos_[1] == '\n') {
          ++line_;
          pos_ += 2;
        }
      }
      n += k;
      given_ += static_cast<uint32_t>(k);
      if (k) {
        eol_after_field_ = pos_[-1] == '\n';
        continue;
      }
    }
    if (failed()) return n;
    // The careful path: separators, the last fields of the input, and what is wrong.
    if (!skip_separators()) {
      if (failed()) return n;
      line_ -= skipped_lines_ + (eol_after_field_ ? 1 : 0);  // the line of the last field
      fail("truncated: " + std::to_string(given_) + " of " + std::to_string(count_) + " words");
      return n;
    }
    uint32_t v;
    if (!field(v)) return n;
    if (v > 0xFFFF) {
      pos_ -= width;
      fail("'" + std::string(pos_, width) + "' does not fit 16 bits");
      return n;
    }
    out[n++] = static_cast<uint16_t>(v);
    ++given_;
    eol_after_field_ = false;
  }
  if (given_ == count_ && n == 0) {
    // Past the last word only line ends, blanks and a Ctrl-Z may follow.
    if (skip_separators()) fail("more words than the count " + std::to_string(count_));
    if (failed()) return 0;
  }
  return n;
}

}  // namespace daq
