#include "files/rump_format.h"

#include <cmath>
#include <cstring>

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

// The sum of n big-endian words modulo 2^32.
uint32_t word_sum(const uint8_t* p, uint32_t n) {
  uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;  // four running sums keep the adds independent
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    s0 += get_be32(p + 4 * i);
    s1 += get_be32(p + 4 * i + 4);
    s2 += get_be32(p + 4 * i + 8);
    s3 += get_be32(p + 4 * i + 12);
  }
  for (; i < n; ++i) s0 += get_be32(p + 4 * i);
  return s0 + s1 + s2 + s3;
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

size_t compressed_block_size(const uint16_t* channels, int n) {
  if (n <= 0) return 0;
  size_t bytes = 4;
  for (int i = 1; i < n; ++i) {
    int32_t d = int32_t{channels[i]} - int32_t{channels[i - 1]};
    bytes += (d >= -127 && d <= 127) ? 1 : (d >= -32767 && d <= 32767) ? 3 : 7;
  }
  return bytes;
}

uint32_t choose_mode(const uint16_t* channels, int32_t count) {
  for (int32_t start = 0; start < count; start += kBlockChannels) {
    int n = count - start < kBlockChannels ? count - start : kBlockChannels;
    if (compressed_block_size(channels + start, n) >= kMaxPayloadBytes) return kModeWord;
  }
  return kModeCompressed;
}

size_t encode_block(uint32_t mode, const uint16_t* channels, int n, uint8_t* out) {
  size_t pos = 0;
  if (mode == kModeFloat || mode == kModeWord) {
    for (int i = 0; i < n; ++i, pos += 4)
      put_be32(out + pos, mode == kModeWord ? channels[i] : float_bits(static_cast<float>(channels[i])));
    return pos;
  }
  if (n <= 0) return 0;
  put_be32(out, channels[0]);
  pos = 4;
  for (int i = 1; i < n; ++i) {
    int32_t d = int32_t{channels[i]} - int32_t{channels[i - 1]};
    if (d >= -127 && d <= 127) {
      out[pos++] = static_cast<uint8_t>(d);
    } else if (d >= -32767 && d <= 32767) {
      out[pos++] = 0x80;
      out[pos++] = static_cast<uint8_t>(d >> 8);
      out[pos++] = static_cast<uint8_t>(d);
    } else {
      out[pos++] = 0x80;
      out[pos++] = 0x80;
      out[pos++] = 0x00;
      put_be32(out + pos, channels[i]);
      pos += 4;
    }
  }
  return pos;
}

BlockError decode_block(uint32_t mode, const uint8_t* payload, size_t size, uint16_t* out, int n) {
  if (n <= 0) return BlockError::none;
  if (mode == kModeFloat || mode == kModeWord) {
    if (size < static_cast<size_t>(n) * 4) return BlockError::short_payload;
    if (mode == kModeWord)
      for (int i = 0; i < n; ++i) out[i] = static_cast<uint16_t>(get_be32(payload + 4 * i));
    else
      for (int i = 0; i < n; ++i) out[i] = float_channel(bits_float(get_be32(payload + 4 * i)));
    return BlockError::none;
  }
  // Sums are taken modulo 2^32, as signed 32-bit additions; every value keeps its low 16 bits.
  const uint8_t* p = payload;
  const uint8_t* end = payload + size;
  if (end - p < 4) return BlockError::bad_compression;
  uint32_t value = get_be32(p);
  p += 4;
  out[0] = static_cast<uint16_t>(value);
  for (int i = 1; i < n; ++i) {
    if (p == end) return BlockError::bad_compression;
    uint8_t b = *p++;
    if (b != 0x80) {
      value += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b)));
    } else {
      if (end - p < 2) return BlockError::bad_compression;
      uint16_t w = static_cast<uint16_t>(p[0] << 8 | p[1]);
      p += 2;
      if (w != 0x8000) {
        value += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(w)));
      } else {
        if (end - p < 4) return BlockError::bad_compression;
        value = get_be32(p);
        p += 4;
      }
    }
    out[i] = static_cast<uint16_t>(value);
  }
  return BlockError::none;
}

}  // namespace daq
