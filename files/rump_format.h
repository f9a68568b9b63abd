#pragma once
// The RUMP record format, shared by RUMP spectrum files (".rbs") and compressed files
// (".cdf"): records framed by a word count and a checksum, big-endian on every host, and the
// three channel encodings. Nothing here knows the array table; the file reader and writer
// build on it, and so does the daqfile companion program.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace daq {

inline constexpr uint32_t RUMP_MAGIC = 0x10211210;
inline constexpr uint32_t COMPRESSED_MAGIC = 0x11223344;
inline constexpr uint32_t kRumpVersion = 0x00010000;  // 1.0

enum RecordType : uint16_t {
  REC_ID = 0,
  REC_COMMENT = 1,
  REC_LABEL = 2,
  REC_DATA_HEADER = 0x10,
  REC_DATA = 0x11,
  REC_IDENTIFIER = 0x101,
  REC_LTCT = 0x102,
  REC_DATE = 0x103,
  REC_CORRECTION = 0x110,
  REC_BEAM = 0x111,
  REC_MCA = 0x112,
  REC_GEOMETRY = 0x120,
  REC_COMPRESSED_HEADER = 0x130,
};

enum EncodingMode : uint32_t { kModeFloat = 0, kModeWord = 1, kModeCompressed = 2 };

// A record is N words: N, the type, N - 3 payload words and the checksum.
inline constexpr uint32_t kMinRecordWords = 3;
inline constexpr uint32_t kMaxRecordWords = 1027;
inline constexpr size_t kMaxPayloadBytes = 4096;
inline constexpr int kBlockChannels = 1024;
// The longest text a header field keeps (the fields are 80 bytes with their terminator).
inline constexpr size_t kTextChars = 79;

// Copies a text into an 80-byte header field, cut to 79 characters.
inline void copy_header_text(char (&field)[80], const char* text) {
  size_t n = strnlen(text, kTextChars);
  std::memcpy(field, text, n);
  field[n] = '\0';
}

inline uint32_t to_big_endian(uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(v);
  return v;
}
inline void put_be32(uint8_t* p, uint32_t v) {
  v = to_big_endian(v);
  std::memcpy(p, &v, 4);
}
inline uint32_t get_be32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return to_big_endian(v);
}

// One record being written. The payload is gathered in place after the two leading words;
// frame_record then fills in the count, the type, the pad bytes and the checksum.
struct RecordOut {
  uint8_t bytes[kMaxRecordWords * 4];
  size_t payload = 0;     // payload bytes so far
  bool overflow = false;  // more than 4096 payload bytes were asked for (a writer fault)
};

void begin_record(RecordOut& r);
void put_u32(RecordOut& r, uint32_t v);
void put_u16(RecordOut& r, uint16_t v);
void put_f32(RecordOut& r, float v);
void put_bytes(RecordOut& r, const uint8_t* p, size_t n);
// A text: its 32-bit length, then its characters (no terminator).
void put_text(RecordOut& r, const char* text);
// Completes the record; returns its size in bytes (4 * N).
size_t frame_record(RecordOut& r, uint16_t type);

// A stream buffer that holds several records, so that writing a spectrum takes a few system
// calls rather than one or two per record (reading goes through a RecordReader). It lives
// with the caller (on the stack), where its memory is already mapped; it must outlive the
// stream's use.
struct FileBuffer {
  char bytes[64 * 1024];
};
void use_file_buffer(FILE* f, FileBuffer& buffer);

// One record as read: all N words, checked.
struct RecordIn {
  uint8_t bytes[kMaxRecordWords * 4];
  uint32_t words = 0;  // N
  uint16_t type = 0;
  const uint8_t* payload() const { return bytes + 8; }
  size_t payload_bytes() const { return (words - 3) * 4u; }
};

enum class RecordError { none, end_of_file, bad_length, short_record, bad_checksum };
// Reads the next record of f. On bad_length, in.words holds the length word read.
RecordError read_record(FILE* f, RecordIn& in);
const char* record_error_text(RecordError e);

// One checked record where it lies in a RecordReader's buffer.
struct RecordView {
  const uint8_t* bytes = nullptr;
  uint32_t words = 0;  // N
  uint16_t type = 0;
  const uint8_t* payload() const { return bytes + 8; }
  size_t payload_bytes() const { return (words - 3) * 4u; }
};

// More than the largest spectrum file the system writes (32 data records of at most 1027
// words and the header records), so that such a file is read whole in one read.
inline constexpr size_t kSpectrumFileBytes = 160 * 1024;

// Reads the records of a stream through one large buffer of the caller's, refilled only when
// a record runs past what it holds. Each record is checked where it lies and handed out
// without a copy; it stays valid until the next call. The errors, and the bytes that give
// them, are those of read_record.
class RecordReader {
 public:
  // capacity is at least one record of kMaxRecordWords.
  RecordReader(FILE* f, uint8_t* buffer, size_t capacity) : f_(f), buffer_(buffer), capacity_(capacity) {}
  // On bad_length, out.words holds the length word read.
  RecordError next(RecordView& out);

 private:
  size_t held() const { return end_ - begin_; }
  // Keeps the bytes not yet handed out and reads on after them; false when fewer than need
  // bytes are then held.
  bool hold(size_t need);

  FILE* f_;
  uint8_t* buffer_;
  size_t capacity_;
  size_t begin_ = 0;  // the next record starts here
  size_t end_ = 0;    // bytes read so far end here
};

// Reads the fields of a payload in order; reading past its end clears ok and gives zeros.
struct PayloadReader {
  const uint8_t* p;
  size_t size;
  size_t pos = 0;
  bool ok = true;

  uint32_t u32();
  uint16_t u16();
  float f32();
  // A text, cut to cap - 1 characters and terminated; the whole text is stepped over.
  void text(char* out, size_t cap);
  size_t left() const { return size - pos; }
};
PayloadReader payload_of(const RecordIn& in);
PayloadReader payload_of(const RecordView& in);

// Channel encodings. The writer uses mode 2 unless some block would need 4096 bytes or more,
// then mode 1 for the whole array.
uint32_t choose_mode(const uint16_t* channels, int32_t count);
// Bytes that block would take in mode 2 (first word included, padding not).
size_t compressed_block_size(const uint16_t* channels, int n);
// Encodes one block (n <= 1024 channels) into out, which holds kMaxPayloadBytes; returns the
// bytes written. Mode 2 must fit (choose_mode sees to it).
size_t encode_block(uint32_t mode, const uint16_t* channels, int n, uint8_t* out);

enum class BlockError { none, short_payload, bad_compression };
// Decodes n channels from a data record's payload. Values are kept as their low 16 bits.
// Mode 0 and 1 need 4 bytes per channel; mode 2 (and any unknown mode) stops at the end
// of the payload with bad_compression.
BlockError decode_block(uint32_t mode, const uint8_t* payload, size_t size, uint16_t* out, int n);

}  // namespace daq
