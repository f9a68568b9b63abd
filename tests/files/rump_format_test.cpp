// The record framing and the channel encodings, byte for byte.
#include "files/rump_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace daq {
namespace {

std::vector<uint8_t> framed(uint16_t type, std::initializer_list<uint32_t> words) {
  RecordOut r;
  begin_record(r);
  for (uint32_t w : words) put_u32(r, w);
  size_t n = frame_record(r, type);
  return {r.bytes, r.bytes + n};
}

TEST(RumpRecord, IdentificationRecordsAreTheDocumentedBytes) {
  EXPECT_EQ(framed(REC_ID, {RUMP_MAGIC, kRumpVersion}),
            (std::vector<uint8_t>{0, 0, 0, 5, 0, 0, 0, 0, 0x10, 0x21, 0x12, 0x10, 0, 1, 0, 0, 0xEF, 0xDD, 0xED, 0xEB}));
  EXPECT_EQ(framed(REC_ID, {COMPRESSED_MAGIC, kRumpVersion}),
            (std::vector<uint8_t>{0, 0, 0, 5, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0, 1, 0, 0, 0xEE, 0xDC, 0xCC, 0xB7}));
}

TEST(RumpRecord, TextsArePaddedAndTypesSignExtended) {
  RecordOut r;
  begin_record(r);
  put_text(r, "abcde");
  size_t n = frame_record(r, 0x8001);
  ASSERT_EQ(n, 6u * 4);  // count, type, length, 2 words of text, checksum
  EXPECT_EQ(get_be32(r.bytes + 4), 0xFFFF8001u);
  EXPECT_EQ(get_be32(r.bytes + 8), 5u);
  EXPECT_EQ(r.bytes[17], 0);  // pad bytes
  uint32_t sum = 0;
  for (size_t i = 0; i < n; i += 4) sum += get_be32(r.bytes + i);
  EXPECT_EQ(sum, 0u);
}

std::vector<uint8_t> block_bytes(const std::vector<uint16_t>& ch, uint32_t mode) {
  std::vector<uint8_t> out(kMaxPayloadBytes);
  out.resize(encode_block(mode, ch.data(), static_cast<int>(ch.size()), out.data()));
  return out;
}

TEST(ChannelEncoding, DifferencesTakeOneThreeOrSevenBytes) {
  EXPECT_EQ(block_bytes({10, 137, 10, 40010, 10}, kModeCompressed),
            (std::vector<uint8_t>{0, 0, 0, 10, 127, 0x81,          // +127, -127
                                  0x80, 0x80, 0x00, 0, 0, 0x9C, 0x4A,  // jump of 40000: escape and the value
                                  0x80, 0x80, 0x00, 0, 0, 0, 10}));    // -40000 the same way
  EXPECT_EQ(block_bytes({0, 128, 0}, kModeCompressed), (std::vector<uint8_t>{0, 0, 0, 0, 0x80, 0x00, 0x80, 0x80, 0xFF, 0x80}));
  EXPECT_EQ(block_bytes({1, 65535}, kModeWord), (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0xFF, 0xFF}));
}

TEST(ChannelEncoding, ModeOneOnlyWhenSomeBlockReaches4096Bytes) {
  // Alternating jumps of 200 cost 3 bytes each: 4 + 1023 * 3 = 3073 bytes, still mode 2.
  std::vector<uint16_t> ch(2048);
  for (size_t i = 0; i < ch.size(); ++i) ch[i] = i % 2 ? 200 : 0;
  EXPECT_EQ(choose_mode(ch.data(), 2048), kModeCompressed);
  // 585 jumps of 7 bytes and 438 of 1 byte: 4 + 4095 + 438 > 4096 in the second block only.
  for (int i = 1024; i < 2048; ++i) ch[i] = i % 2 ? 60000 : 0;
  EXPECT_EQ(compressed_block_size(ch.data() + 1024, 1024), 4u + 1023 * 7);
  EXPECT_EQ(choose_mode(ch.data(), 2048), kModeWord);
  // Exactly 4096 bytes switches too: 4 + 584 * 7 + 4 * 1 = 4096.
  std::vector<uint16_t> edge(589, 0);
  for (int i = 1; i <= 584; ++i) edge[i] = i % 2 ? 50000 : 0;
  ASSERT_EQ(compressed_block_size(edge.data(), 589), 4096u);
  EXPECT_EQ(choose_mode(edge.data(), 589), kModeWord);
  edge.pop_back();
  EXPECT_EQ(choose_mode(edge.data(), 588), kModeCompressed);
}

TEST(ChannelEncoding, EveryModeDecodesWhatWasEncoded) {
  std::mt19937 rng(7);
  for (uint32_t mode : {kModeFloat, kModeWord, kModeCompressed}) {
    for (int n : {1, 2, 1000, 1024}) {
      std::vector<uint16_t> ch(n);
      for (auto& c : ch) c = static_cast<uint16_t>(rng() % 3 == 0 ? rng() : 1000 + rng() % 50);
      if (mode == kModeCompressed && compressed_block_size(ch.data(), n) >= kMaxPayloadBytes) continue;
      std::vector<uint8_t> bytes = block_bytes(ch, mode);
      std::vector<uint16_t> back(n);
      ASSERT_EQ(decode_block(mode, bytes.data(), bytes.size(), back.data(), n), BlockError::none);
      EXPECT_EQ(back, ch) << "mode " << mode << " n " << n;
    }
  }
}

// The encodings one channel at a time, as the format describes them.
std::vector<uint8_t> reference_block(const std::vector<uint16_t>& ch, uint32_t mode) {
  std::vector<uint8_t> out;
  auto word = [&](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
  };
  for (size_t i = 0; i < ch.size(); ++i) {
    const int32_t d = i ? int32_t{ch[i]} - int32_t{ch[i - 1]} : 0;
    if (mode == kModeWord || i == 0) {
      word(ch[i]);
    } else if (d >= -127 && d <= 127) {
      out.push_back(static_cast<uint8_t>(d));
    } else if (d >= -32767 && d <= 32767) {
      out.insert(out.end(), {0x80, static_cast<uint8_t>(d >> 8), static_cast<uint8_t>(d)});
    } else {
      out.insert(out.end(), {0x80, 0x80, 0x00});
      word(ch[i]);
    }
  }
  return out;
}

// Blocks encoded in runs of channels at a time: differences at the edges of each code's
// range, at every place of the runs and of a block of any length.
TEST(ChannelEncoding, EncodingInRunsMatchesTheChannelByChannelCodes) {
  const int32_t edges[] = {0, 1, -1, 126, 127, -127, 128, -128, 32767, -32767, 32768, -32768, 65535, -65535};
  std::mt19937 rng(11);
  for (int n : {1, 2, 7, 8, 9, 15, 16, 17, 31, 33, 100, 1000, 1023, 1024}) {
    for (int trial = 0; trial < 40; ++trial) {
      std::vector<uint16_t> ch(n);
      int32_t v = static_cast<int32_t>(rng() % 65536);
      for (int i = 0; i < n; ++i) {
        const int32_t d = rng() % 5 == 0 ? edges[rng() % std::size(edges)] : static_cast<int32_t>(rng() % 21) - 10;
        v = v + d < 0 || v + d > 65535 ? v - d : v + d;  // stays a channel value
        v = v < 0 ? 0 : v > 65535 ? 65535 : v;
        ch[i] = static_cast<uint16_t>(trial % 4 == 0 && i % 16 == 5 ? 65535 - v : v);
      }
      const std::vector<uint8_t> compressed = reference_block(ch, kModeCompressed);
      ASSERT_EQ(compressed_block_size(ch.data(), n), compressed.size()) << n << " " << trial;
      if (compressed.size() < kMaxPayloadBytes) {
        ASSERT_EQ(block_bytes(ch, kModeCompressed), compressed) << n << " " << trial;
      }
      ASSERT_EQ(block_bytes(ch, kModeWord), reference_block(ch, kModeWord)) << n << " " << trial;
    }
  }
}

TEST(ChannelEncoding, DecodingStopsAtTheEndOfThePayload) {
  std::vector<uint8_t> bytes = block_bytes({5, 6, 40000, 7}, kModeCompressed);
  std::vector<uint16_t> out(4);
  for (size_t cut = 0; cut < bytes.size(); ++cut)
    EXPECT_EQ(decode_block(kModeCompressed, bytes.data(), cut, out.data(), 4), BlockError::bad_compression) << cut;
  EXPECT_EQ(decode_block(kModeWord, bytes.data(), 15, out.data(), 4), BlockError::short_payload);
  // Long runs of one-byte differences, cut anywhere.
  std::vector<uint16_t> run(40);
  for (int i = 0; i < 40; ++i) run[i] = static_cast<uint16_t>(500 + (i % 7) * 10);
  run[25] = 9000;
  std::vector<uint8_t> runs = block_bytes(run, kModeCompressed);
  std::vector<uint16_t> back(40);
  for (size_t cut = 0; cut < runs.size(); ++cut)
    EXPECT_EQ(decode_block(kModeCompressed, runs.data(), cut, back.data(), 40), BlockError::bad_compression) << cut;
  ASSERT_EQ(decode_block(kModeCompressed, runs.data(), runs.size(), back.data(), 40), BlockError::none);
  EXPECT_EQ(back, run);
  // An unknown mode reads as compressed.
  EXPECT_EQ(decode_block(77, bytes.data(), bytes.size(), out.data(), 4), BlockError::none);
  EXPECT_EQ(out, (std::vector<uint16_t>{5, 6, 40000, 7}));
}

TEST(ChannelEncoding, FloatsAreTruncatedAndUnrepresentableOnesReadAsZero) {
  auto channel = [](float v) {
    uint8_t b[4];
    uint32_t u;
    std::memcpy(&u, &v, 4);
    put_be32(b, u);
    uint16_t out = 99;
    decode_block(kModeFloat, b, 4, &out, 1);
    return out;
  };
  EXPECT_EQ(channel(12.9f), 12);
  EXPECT_EQ(channel(-1.5f), 0xFFFF);
  EXPECT_EQ(channel(70000.0f), 70000 - 65536);
  EXPECT_EQ(channel(1e30f), 0);
  EXPECT_EQ(channel(std::numeric_limits<float>::quiet_NaN()), 0);
}

// Floats at the edges of what reads as a channel, at every place of a block that is decoded
// partly eight at a time and partly one by one.
TEST(ChannelEncoding, EveryFloatReadsAlikeAtEveryPlaceInABlock) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float value;
    uint16_t channel;
  } cases[] = {
      {12.9f, 12},         {-1.5f, 0xFFFF},       {-0.0f, 0},
      {1e-40f, 0},         {70000.0f, 4464},      {2147483520.0f, 0xFF80},  // the largest float below 2^31
      {-2147483520.0f, 0x0080}, {2147483648.0f, 0}, {-2147483648.0f, 0},
      {1e30f, 0},          {inf, 0},              {-inf, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  const int n = 19;
  for (const auto& c : cases) {
    for (int at = 0; at < n; ++at) {
      std::vector<uint8_t> bytes(4 * n);
      for (int i = 0; i < n; ++i) {
        float v = i == at ? c.value : static_cast<float>(i);
        uint32_t u;
        std::memcpy(&u, &v, 4);
        put_be32(bytes.data() + 4 * i, u);
      }
      std::vector<uint16_t> out(n);
      ASSERT_EQ(decode_block(kModeFloat, bytes.data(), bytes.size(), out.data(), n), BlockError::none);
      for (int i = 0; i < n; ++i) EXPECT_EQ(out[i], i == at ? c.channel : i) << c.value << " at " << at << ", channel " << i;
    }
  }
}

// Mode 2 decodes long stretches of one-byte differences apart from the escapes; an escape at
// each place relative to those stretches, escape bytes inside longer codes, and sums that
// pass 65535 must all read back.
TEST(ChannelEncoding, CompressedBlocksReadBackWhereverTheEscapesFall) {
  for (int n : {17, 40, 1024}) {
    for (int at = 1; at < 40 && at < n; ++at) {
      for (int step : {128, 200, -300, 30000, 40000}) {
        std::vector<uint16_t> ch(n);
        for (int i = 0; i < n; ++i) ch[i] = static_cast<uint16_t>(20000 + (i * 37) % 101 - 50 + (i >= at ? step : 0));
        ch[at + 1 < n ? at + 1 : at] += 0x80;  // a second escape, next to the first
        std::vector<uint8_t> bytes = block_bytes(ch, kModeCompressed);
        std::vector<uint16_t> back(n);
        ASSERT_EQ(decode_block(kModeCompressed, bytes.data(), bytes.size(), back.data(), n), BlockError::none);
        EXPECT_EQ(back, ch) << "n " << n << " at " << at << " step " << step;
      }
    }
  }
  // A start of 0x1FFF0 (only its low 16 bits count) and twenty steps of +1 pass 65535.
  std::vector<uint8_t> wrapping = {0, 1, 0xFF, 0xF0};
  wrapping.insert(wrapping.end(), 20, 1);
  std::vector<uint16_t> back(21);
  ASSERT_EQ(decode_block(kModeCompressed, wrapping.data(), wrapping.size(), back.data(), 21), BlockError::none);
  for (int i = 0; i < 21; ++i) EXPECT_EQ(back[i], static_cast<uint16_t>(0xFFF0 + i)) << i;
}

TEST(ChannelEncoding, ALongCompressedBlockCutAnywhereIsRefused) {
  std::vector<uint16_t> ch(300);
  for (int i = 0; i < 300; ++i) ch[i] = static_cast<uint16_t>(1000 + (i % 13) * 9 + (i == 70 ? 5000 : 0) + (i > 150 ? 300 : 0));
  std::vector<uint8_t> bytes = block_bytes(ch, kModeCompressed);
  std::vector<uint16_t> back(300);
  for (size_t cut = 0; cut < bytes.size(); ++cut)
    EXPECT_EQ(decode_block(kModeCompressed, bytes.data(), cut, back.data(), 300), BlockError::bad_compression) << cut;
}

// A stream over the bytes. An empty vector has no buffer, and fmemopen without one writes a
// byte it never allocated: an empty stream then reads from a buffer of its own.
FILE* open_bytes(std::vector<uint8_t>& bytes) {
  static uint8_t none = 0;
  return fmemopen(bytes.empty() ? &none : bytes.data(), bytes.size(), "rb");
}

RecordError read_bytes(std::vector<uint8_t> bytes) {
  FILE* f = open_bytes(bytes);
  RecordIn in;
  RecordError e = read_record(f, in);
  std::fclose(f);
  return e;
}

TEST(RumpRecord, DamagedRecordsAreRefused) {
  std::vector<uint8_t> good = framed(REC_LABEL, {1, 2, 3});
  EXPECT_EQ(read_bytes(good), RecordError::none);
  for (uint32_t n : {0u, 2u, 1028u, 0x80000000u}) {
    std::vector<uint8_t> bad = good;
    put_be32(bad.data(), n);
    EXPECT_EQ(read_bytes(bad), RecordError::bad_length) << n;
  }
  for (size_t cut = 0; cut < good.size(); ++cut) {
    std::vector<uint8_t> shorter(good.begin(), good.begin() + static_cast<long>(cut));
    EXPECT_EQ(read_bytes(shorter), cut < 8 ? RecordError::end_of_file : RecordError::short_record) << cut;
  }
  for (size_t word = 1; word < good.size() / 4; ++word) {
    std::vector<uint8_t> bad = good;
    bad[word * 4 + 3] ^= 1;
    EXPECT_EQ(read_bytes(bad), RecordError::bad_checksum) << word;
  }
}

// What a reader sees of a stream: each record's type and payload, then the error that ends it.
std::string seen_by_read_record(std::vector<uint8_t> bytes) {
  FILE* f = open_bytes(bytes);
  std::string seen;
  RecordIn in;
  RecordError e;
  while ((e = read_record(f, in)) == RecordError::none)
    seen += std::to_string(in.type) + ":" + std::string(in.payload(), in.payload() + in.payload_bytes()) + ";";
  std::fclose(f);
  return seen + record_error_text(e) + " " + std::to_string(in.words);
}

std::string seen_by_record_reader(std::vector<uint8_t> bytes, size_t capacity) {
  FILE* f = open_bytes(bytes);
  std::vector<uint8_t> buffer(capacity);
  RecordReader reader(f, buffer.data(), buffer.size());
  std::string seen;
  RecordView in;
  RecordError e;
  while ((e = reader.next(in)) == RecordError::none)
    seen += std::to_string(in.type) + ":" + std::string(in.payload(), in.payload() + in.payload_bytes()) + ";";
  std::fclose(f);
  return seen + record_error_text(e) + " " + std::to_string(in.words);
}

// The buffered reader hands out the records and the errors of read_record, also when its
// buffer holds only one record of the largest size, so that records are split across reads.
TEST(RumpRecord, TheBufferedReaderReadsAsReadRecordDoes) {
  std::vector<uint8_t> stream;
  std::vector<size_t> starts;
  std::mt19937 rng(3);
  for (size_t payload : {0u, 4096u, 1u, 4095u, 17u, 4096u, 400u}) {
    starts.push_back(stream.size());
    RecordOut r;
    begin_record(r);
    for (size_t i = 0; i < payload; ++i) {
      uint8_t b = static_cast<uint8_t>(rng());
      put_bytes(r, &b, 1);
    }
    size_t n = frame_record(r, static_cast<uint16_t>(payload));
    stream.insert(stream.end(), r.bytes, r.bytes + n);
  }
  std::vector<size_t> cuts = {stream.size()};
  for (size_t cut = 0; cut < stream.size(); cut += 97) cuts.push_back(cut);
  for (size_t start : starts)
    for (size_t near : {start - 1, start + 1, start + 7, start + 8, start + 9}) cuts.push_back(near);
  std::vector<std::vector<uint8_t>> streams;
  for (size_t cut : cuts)
    if (cut <= stream.size()) streams.emplace_back(stream.begin(), stream.begin() + static_cast<long>(cut));
  for (size_t at : {starts[0], starts[1], starts[3], starts[6]}) {
    std::vector<uint8_t> bad = stream;
    put_be32(bad.data() + at, 1028);
    streams.push_back(bad);
    bad = stream;
    bad[at + 11] ^= 0x10;
    streams.push_back(bad);
  }
  for (const auto& bytes : streams) {
    std::string expected = seen_by_read_record(bytes);
    EXPECT_EQ(seen_by_record_reader(bytes, kMaxRecordWords * 4), expected) << bytes.size();
    EXPECT_EQ(seen_by_record_reader(bytes, kSpectrumFileBytes), expected) << bytes.size();
  }
}

TEST(RumpRecord, PayloadReaderNeverReadsPastTheRecord) {
  uint8_t bytes[8] = {0, 0, 0, 200, 'a', 'b', 'c', 'd'};  // a text claiming 200 characters
  PayloadReader r{bytes, sizeof bytes};
  char text[80];
  r.text(text, sizeof text);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.u32(), 0u);
}

}  // namespace
}  // namespace daq
