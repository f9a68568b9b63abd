#include "files/rump_format.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

// On x86 hosts with AVX2, the functions that walk every byte of a file run as a second
// build of themselves made for it and chosen when the program loads: the same loops in fewer
// instructions (three-operand forms, byte shuffles and sign extension in one step each).
#if defined(__x86_64__)
#define DAQ_HOT_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define DAQ_HOT_LOOP
#endif

namespace daq {

namespace {

uint32_t float_bits(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  return u;
}

float bits_float(uint32_t u) {
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}

// A float channel read back: truncated toward zero, low 16 bits kept. Values no integer can
// hold (infinities, NaN, beyond 32 bits) read as 0 rather than as undefined conversions.
uint16_t float_channel(float v) {
  if (!std::isfinite(v) || std::fabs(v) >= 2147483648.0f) return 0;
  return static_cast<uint16_t>(static_cast<int32_t>(v));
}

// The sum of n big-endian words modulo 2^32 (n <= kMaxRecordWords), without swapping each
// word: the bytes of each position within a word are summed apart, eight words at a time,
// in 16-bit lanes (at most 129 steps of at most 255 each, so no lane overflows), and the
// four byte sums are weighted by their place at the end.
DAQ_HOT_LOOP uint32_t word_sum(const uint8_t* p, uint32_t n) {
  if constexpr (std::endian::native != std::endian::little) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum += get_be32(p + 4 * i);
    return sum;
  }
  using Lanes = uint32_t __attribute__((vector_size(32)));
  Lanes even = {}, odd = {};  // bytes 0 and 2 of each word; bytes 1 and 3
  const Lanes low_bytes = even + 0x00FF00FF;
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Lanes v;
    std::memcpy(&v, p + 4 * i, sizeof v);
    even += v & low_bytes;
    odd += (v >> 8) & low_bytes;
  }
  uint32_t b0 = 0, b1 = 0, b2 = 0, b3 = 0;  // sums of the bytes at each place in memory order
  for (int k = 0; k < 8; ++k) {
    b0 += even[k] & 0xFFFF;
    b2 += even[k] >> 16;
    b1 += odd[k] & 0xFFFF;
    b3 += odd[k] >> 16;
  }
  uint32_t sum = (b0 << 24) + (b1 << 16) + (b2 << 8) + b3;
  for (; i < n; ++i) sum += get_be32(p + 4 * i);
  return sum;
}

using Halves = uint16_t __attribute__((vector_size(16)));

Halves load_halves(const uint8_t* p) {
  Halves v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

Halves swap_bytes(Halves v) { return (v << 8) | (v >> 8); }

// Mode 1: the low 16 bits of each big-endian word, the second half of its bytes; eight
// words at a time.
DAQ_HOT_LOOP void decode_words(const uint8_t* p, uint16_t* out, int n) {
  int i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= n; i += 8) {
      Halves c = __builtin_shufflevector(load_halves(p + 4 * i), load_halves(p + 4 * i + 16), 1, 3, 5, 7, 9, 11, 13, 15);
      c = swap_bytes(c);
      std::memcpy(out + i, &c, sizeof c);
    }
  }
  for (; i < n; ++i) out[i] = static_cast<uint16_t>(get_be32(p + 4 * i));
}

// Eight floats and what they hold, a vector each (a pair of vectors where the host has no
// AVX2). They never cross a function boundary, where their passing would differ by build.
using EightHalfPairs = uint16_t __attribute__((vector_size(32)));
using EightWords = uint32_t __attribute__((vector_size(32)));
using EightInts = int32_t __attribute__((vector_size(32)));
using EightFloats = float __attribute__((vector_size(32)));

// Mode 0 as float_channel reads it, eight floats at a time, on a little-endian host. A float
// of magnitude 2^31 or more, an infinity or a NaN has the bits of its magnitude at 0x4F000000
// or above; those lanes are zeroed before the conversion, so that it is defined for every lane.
DAQ_HOT_LOOP void decode_floats(const uint8_t* p, uint16_t* out, int n) {
  int i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= n; i += 8) {
      EightHalfPairs v;
      std::memcpy(&v, p + 4 * i, sizeof v);
      v = (v << 8) | (v >> 8);  // the bytes of each half swapped, then the halves of each word
      EightWords bits = reinterpret_cast<EightWords>(
          __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14));
      EightInts magnitude = reinterpret_cast<EightInts>(bits & 0x7FFFFFFF);
      EightWords too_large = reinterpret_cast<EightWords>(magnitude >= 0x4F000000);
      EightInts whole = __builtin_convertvector(reinterpret_cast<EightFloats>(bits & ~too_large), EightInts);
      Halves c = __builtin_convertvector(whole, Halves);  // the low 16 bits of each
      std::memcpy(out + i, &c, sizeof c);
    }
  }
  for (; i < n; ++i) out[i] = float_channel(bits_float(get_be32(p + 4 * i)));
}

// Sums are taken in unsigned lanes, modulo 2^16; signed lanes only to sign-extend.
using Sums = uint16_t __attribute__((vector_size(16)));  // eight channels
using SignedLanes = int16_t __attribute__((vector_size(16)));
using Quads = uint64_t __attribute__((vector_size(16)));

Sums last_lane_everywhere(Sums s) { return __builtin_shufflevector(s, s, 7, 7, 7, 7, 7, 7, 7, 7); }

Sums sign_extended_high_bytes(Sums v) { return reinterpret_cast<Sums>(reinterpret_cast<SignedLanes>(v) >> 8); }

// The running sums of the sixteen one-byte differences at p, as two vectors of eight
// channels, on a little-endian host. The vector unit has fewer shuffle ports than adders, so
// shifts do most of the work: each 16-bit lane holds two differences, which shifts pull apart;
// the pair sums are summed, shifting each 64-bit lane by 16 and 32 bits to move them up one
// and two places, and each pair's first channel is its sum less its second difference.
struct Run {
  Sums first, second;
};
Run running_sums(const uint8_t* p) {
  Sums v;
  std::memcpy(&v, p, sizeof v);
  Sums first = sign_extended_high_bytes(v << 8), second = sign_extended_high_bytes(v);
  Sums pairs = first + second;
  pairs += reinterpret_cast<Sums>(reinterpret_cast<Quads>(pairs) << 16);
  pairs += reinterpret_cast<Sums>(reinterpret_cast<Quads>(pairs) << 32);
  const Sums zero = {};
  pairs += __builtin_shufflevector(pairs, zero, 8, 8, 8, 8, 3, 3, 3, 3);  // the first four's total
  Sums before = pairs - second;
  return {__builtin_shufflevector(before, pairs, 0, 8, 1, 9, 2, 10, 3, 11),
          __builtin_shufflevector(before, pairs, 4, 12, 5, 13, 6, 14, 7, 15)};
}

// Mode 2's common case on a little-endian host: `runs` runs of sixteen one-byte differences
// from p, none of them an escape byte; value moves past them. The total of each run is found
// apart from the value it adds to, so that from run to run only one vector addition carries
// the value and the runs overlap in the pipeline.
DAQ_HOT_LOOP void decode_byte_runs(const uint8_t* p, int runs, uint16_t* out, uint16_t& value) {
  Sums base = {};
  base += value;
  for (int k = 0; k < runs; ++k) {
    Run sums = running_sums(p + 16 * k);
    Sums first = base + sums.first, second = base + sums.second;
    std::memcpy(out + 16 * k, &first, sizeof first);
    std::memcpy(out + 16 * k + 8, &second, sizeof second);
    base += last_lane_everywhere(sums.second);
  }
  value = base[0];
}

// The first escape byte at or after p, or end.
const uint8_t* next_escape(const uint8_t* p, const uint8_t* end) {
  const void* at = std::memchr(p, 0x80, static_cast<size_t>(end - p));
  return at ? static_cast<const uint8_t*>(at) : end;
}

// Mode 2. The sums are taken modulo 2^32 and every channel keeps their low 16 bits, which
// depend on the low 16 bits alone: so 16 bits of the sum are all that is carried.
BlockError decode_compressed(const uint8_t* p, const uint8_t* end, uint16_t* out, int n) {
  if (end - p < 4) return BlockError::bad_compression;
  uint16_t value = static_cast<uint16_t>(get_be32(p));
  p += 4;
  out[0] = value;
  // Up to the next escape byte every byte is a one-byte difference (each code starts where
  // the last ended, and only an escape starts a longer one), so such a stretch is decoded
  // with no test per byte: in runs of sixteen, then one by one.
  const uint8_t* escape = next_escape(p, end);
  for (int i = 1; i < n;) {
    if (escape < p) escape = next_escape(p, end);
    int plain = static_cast<int>(std::min<ptrdiff_t>(n - i, escape - p));
    int runs = std::endian::native == std::endian::little ? plain / 16 : 0;
    decode_byte_runs(p, runs, out + i, value);
    for (int k = 16 * runs; k < plain; ++k) {
      value += static_cast<uint16_t>(static_cast<int8_t>(p[k]));
      out[i + k] = value;
    }
    i += plain;
    p += plain;
    if (i == n) break;
    if (end - p < 3) return BlockError::bad_compression;  // the stretch ran out, or an escape does
    uint16_t w = static_cast<uint16_t>(p[1] << 8 | p[2]);
    p += 3;
    if (w != 0x8000) {
      value += w;
    } else {
      if (end - p < 4) return BlockError::bad_compression;
      value = static_cast<uint16_t>(get_be32(p));
      p += 4;
    }
    out[i++] = value;
  }
  return BlockError::none;
}

// The size of the difference of each of eight channels from the one before it (on a
// little-endian host), exact in 16 bits as the larger less the smaller; and the difference
// itself modulo 2^16, which is all a one-byte code keeps.
struct EightSteps {
  Halves size, wrapped;
};
EightSteps steps(const uint16_t* channels) {
  Halves now, before;
  std::memcpy(&now, channels, sizeof now);
  std::memcpy(&before, channels - 1, sizeof before);
  const Halves larger = now > before ? now : before, smaller = now > before ? before : now;
  return {static_cast<Halves>(larger - smaller), static_cast<Halves>(now - before)};
}

using Bytes = uint8_t __attribute__((vector_size(16)));

// Bytes of the mode 2 code of a difference: one, an escape and two, or an escape, 0x8000 and
// the whole word.
size_t code_bytes(int32_t d) { return d >= -127 && d <= 127 ? 1 : d >= -32767 && d <= 32767 ? 3 : 7; }

// Writes the code of channel value, d from the one before; returns its bytes.
size_t put_code(uint8_t* out, uint16_t value, int32_t d) {
  if (d >= -127 && d <= 127) {
    out[0] = static_cast<uint8_t>(d);
    return 1;
  }
  out[0] = 0x80;
  if (d >= -32767 && d <= 32767) {
    out[1] = static_cast<uint8_t>(d >> 8);
    out[2] = static_cast<uint8_t>(d);
    return 3;
  }
  out[1] = 0x80;
  out[2] = 0x00;
  put_be32(out + 3, value);
  return 7;
}

// Mode 1: each channel as a big-endian word, eight at a time on a little-endian host.
DAQ_HOT_LOOP void encode_words(const uint16_t* channels, int n, uint8_t* out) {
  int i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= n; i += 8) {
      Halves c;
      std::memcpy(&c, channels + i, sizeof c);
      const EightWords w = __builtin_convertvector(c, EightWords);
      const EightWords big = (w << 24) | ((w >> 8) << 16);  // bytes 0, 0, high, low
      std::memcpy(out + 4 * i, &big, sizeof big);
    }
  }
  for (; i < n; ++i) put_be32(out + 4 * i, channels[i]);
}

}  // namespace

void begin_record(RecordOut& r) {
  r.payload = 0;
  r.overflow = false;
}

void put_bytes(RecordOut& r, const uint8_t* p, size_t n) {
  if (r.payload + n > kMaxPayloadBytes) {
    r.overflow = true;
    n = kMaxPayloadBytes - r.payload;
  }
  std::memcpy(r.bytes + 8 + r.payload, p, n);
  r.payload += n;
}

void put_u32(RecordOut& r, uint32_t v) {
  uint8_t b[4];
  put_be32(b, v);
  put_bytes(r, b, 4);
}

void put_u16(RecordOut& r, uint16_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  put_bytes(r, b, 2);
}

void put_f32(RecordOut& r, float v) { put_u32(r, float_bits(v)); }

void put_text(RecordOut& r, const char* text) {
  size_t n = std::strlen(text);
  put_u32(r, static_cast<uint32_t>(n));
  put_bytes(r, reinterpret_cast<const uint8_t*>(text), n);
}

size_t frame_record(RecordOut& r, uint16_t type) {
  size_t payload_words = (r.payload + 3) / 4;
  std::memset(r.bytes + 8 + r.payload, 0, payload_words * 4 - r.payload);  // pad bytes
  uint32_t n = static_cast<uint32_t>(payload_words + 3);
  put_be32(r.bytes, n);
  // The type goes out as a 16-bit value sign-extended to 32 bits.
  put_be32(r.bytes + 4, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(type))));
  put_be32(r.bytes + 4 * (n - 1), 0u - word_sum(r.bytes, n - 1));
  return n * 4u;
}

void use_file_buffer(FILE* f, FileBuffer& buffer) { std::setvbuf(f, buffer.bytes, _IOFBF, sizeof buffer.bytes); }

RecordError read_record(FILE* f, RecordIn& in) {
  if (std::fread(in.bytes, 1, 8, f) != 8) return RecordError::end_of_file;
  in.words = get_be32(in.bytes);
  if (in.words < kMinRecordWords || in.words > kMaxRecordWords) return RecordError::bad_length;
  size_t rest = in.words * 4u - 8;
  if (std::fread(in.bytes + 8, 1, rest, f) != rest) return RecordError::short_record;
  if (word_sum(in.bytes, in.words) != 0) return RecordError::bad_checksum;
  in.type = static_cast<uint16_t>(get_be32(in.bytes + 4));
  return RecordError::none;
}

bool RecordReader::hold(size_t need) {
  if (held() >= need) return true;
  std::memmove(buffer_, buffer_ + begin_, held());
  end_ = held();
  begin_ = 0;
  end_ += std::fread(buffer_ + end_, 1, capacity_ - end_, f_);
  return held() >= need;
}

RecordError RecordReader::next(RecordView& out) {
  if (!hold(8)) return RecordError::end_of_file;
  const uint8_t* p = buffer_ + begin_;
  out.words = get_be32(p);
  if (out.words < kMinRecordWords || out.words > kMaxRecordWords) return RecordError::bad_length;
  size_t bytes = out.words * 4u;
  if (!hold(bytes)) return RecordError::short_record;
  p = buffer_ + begin_;  // hold may have moved the record to the front
  if (word_sum(p, out.words) != 0) return RecordError::bad_checksum;
  out.bytes = p;
  out.type = static_cast<uint16_t>(get_be32(p + 4));
  begin_ += bytes;
  return RecordError::none;
}

const char* record_error_text(RecordError e) {
  switch (e) {
    case RecordError::none: return "ok";
    case RecordError::end_of_file: return "end of file";
    case RecordError::bad_length: return "record length out of range (3 to 1027 words)";
    case RecordError::short_record: return "file ends inside the record";
    case RecordError::bad_checksum: return "checksum does not match";
  }
  return "?";
}

uint32_t PayloadReader::u32() {
  if (left() < 4) {
    ok = false;
    pos = size;
    return 0;
  }
  uint32_t v = get_be32(p + pos);
  pos += 4;
  return v;
}

uint16_t PayloadReader::u16() {
  if (left() < 2) {
    ok = false;
    pos = size;
    return 0;
  }
  uint16_t v = static_cast<uint16_t>(p[pos] << 8 | p[pos + 1]);
  pos += 2;
  return v;
}

float PayloadReader::f32() { return bits_float(u32()); }

void PayloadReader::text(char* out, size_t cap) {
  out[0] = '\0';
  uint32_t n = u32();
  if (!ok) return;
  if (n > left()) {
    ok = false;
    n = static_cast<uint32_t>(left());
  }
  size_t keep = n < cap - 1 ? n : cap - 1;
  std::memcpy(out, p + pos, keep);
  out[keep] = '\0';
  pos += n;
}

PayloadReader payload_of(const RecordIn& in) { return PayloadReader{in.payload(), in.payload_bytes()}; }
PayloadReader payload_of(const RecordView& in) { return PayloadReader{in.payload(), in.payload_bytes()}; }

DAQ_HOT_LOOP size_t compressed_block_size(const uint16_t* channels, int n) {
  if (n <= 0) return 0;
  size_t bytes = 4 + static_cast<size_t>(n - 1);  // the first word, then a byte per difference at least
  int i = 1;
  if constexpr (std::endian::native == std::endian::little) {
    Halves extra = {};  // at most 6 a channel, 128 steps of eight
    for (; i + 8 <= n; i += 8) {
      const Halves size = steps(channels + i).size;
      extra += (size > 127) & 2;
      extra += (size > 32767) & 4;
    }
    for (int k = 0; k < 8; ++k) bytes += extra[k];
  }
  for (; i < n; ++i) bytes += code_bytes(int32_t{channels[i]} - int32_t{channels[i - 1]}) - 1;
  return bytes;
}

uint32_t choose_mode(const uint16_t* channels, int32_t count) {
  for (int32_t start = 0; start < count; start += kBlockChannels) {
    int n = count - start < kBlockChannels ? count - start : kBlockChannels;
    if (compressed_block_size(channels + start, n) >= kMaxPayloadBytes) return kModeWord;
  }
  return kModeCompressed;
}

DAQ_HOT_LOOP size_t encode_block(uint32_t mode, const uint16_t* channels, int n, uint8_t* out) {
  if (mode == kModeWord) {
    encode_words(channels, n, out);
    return static_cast<size_t>(n > 0 ? n : 0) * 4;
  }
  size_t pos = 0;
  if (mode == kModeFloat) {
    for (int i = 0; i < n; ++i, pos += 4) put_be32(out + pos, float_bits(static_cast<float>(channels[i])));
    return pos;
  }
  if (n <= 0) return 0;
  put_be32(out, channels[0]);
  pos = 4;
  for (int i = 1; i < n;) {
    // Sixteen differences at a time while they are all one-byte codes, else one by one.
    if (std::endian::native == std::endian::little && i + 16 <= n) {
      const EightSteps a = steps(channels + i), b = steps(channels + i + 8);
      const Halves longer = (a.size > 127) | (b.size > 127);
      uint64_t any[2];
      std::memcpy(any, &longer, sizeof any);
      if (!(any[0] | any[1])) {
        const Bytes codes = __builtin_shufflevector(reinterpret_cast<Bytes>(a.wrapped), reinterpret_cast<Bytes>(b.wrapped),
                                                    0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        std::memcpy(out + pos, &codes, sizeof codes);
        pos += 16;
        i += 16;
        continue;
      }
    }
    const int stop = std::min(n, i + 16);
    for (; i < stop; ++i) pos += put_code(out + pos, channels[i], int32_t{channels[i]} - int32_t{channels[i - 1]});
  }
  return pos;
}

BlockError decode_block(uint32_t mode, const uint8_t* payload, size_t size, uint16_t* out, int n) {
  if (n <= 0) return BlockError::none;
  if (mode == kModeFloat || mode == kModeWord) {
    if (size < static_cast<size_t>(n) * 4) return BlockError::short_payload;
    if (mode == kModeWord)
      decode_words(payload, out, n);
    else
      decode_floats(payload, out, n);
    return BlockError::none;
  }
  return decode_compressed(payload, payload + size, out, n);
}

}  // namespace daq
