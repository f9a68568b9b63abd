#pragma once
// Reading recorded event files: the header line, then the count and the event words as
// fixed-width fields ("%08u" decimal, or "%04x" hexadecimal when the handler flags asked for
// it at the save; the file does not say which), ten to a line. The file is read in large
// blocks and the fields parsed in place, and the words are handed on in blocks, so a run of
// files is read at the speed of the disk. Files from the DOS PC are read as its text mode
// read them: CR-LF line ends and a final Ctrl-Z. Blanks between fields are allowed (hand-made
// files). The laboratory's replay, evsort and daqfile all read through this one reader
// (files/event_file.h holds the file-level API).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace daq {

enum class WordForm : uint8_t { kDecimal, kHex };

// The header line as the file holds it: disk, the buffer's number (its sequence number), 0,
// the count, the date and the time. numbers is false when the line is not six numbers (a
// hand-made file); the fields are then 0.
struct EventFileHeader {
  bool numbers = false;
  uint32_t disk = 0;
  uint32_t sequence = 0;
  uint32_t first = 0;
  uint32_t count = 0;
  uint32_t date = 0;
  uint32_t time = 0;
};

// A file's words block by block:
//
//   EventWordReader r;
//   if (!r.open(path, WordForm::kDecimal)) fail(r.error());
//   while (size_t n = r.next(block, kBlock)) use(block, n);
//   if (r.failed()) fail(r.error());
//
// Errors are "path:line: reason". The count (word 0) is read by open; next() gives the count's
// words, and at their end checks that nothing but line ends follows. The block in which a
// fault is found gives the good words before it; the next call gives 0.
class EventWordReader {
 public:
  static constexpr size_t kBlockBytes = size_t{1} << 20;

  // block_bytes: the size of the reads (a small one only for tests of the block edges).
  explicit EventWordReader(size_t block_bytes = kBlockBytes);
  ~EventWordReader();
  EventWordReader(const EventWordReader&) = delete;
  EventWordReader& operator=(const EventWordReader&) = delete;

  // Opens a file by its host path (found ignoring case by the caller) and reads its header
  // and count. The buffer is kept from one file to the next.
  bool open(const std::string& path, WordForm form);
  // The same over text in memory (name is used in the messages).
  bool open_text(const std::string& name, const char* text, size_t size, WordForm form);
  void close();

  const EventFileHeader& header() const { return header_; }
  uint32_t count() const { return count_; }
  // Words given so far (not counting the count).
  uint32_t words_read() const { return given_; }
  size_t next(uint16_t* out, size_t max);
  // Every word of the open file, the end checked: false with error() set (words then empty).
  bool read_all(std::vector<uint16_t>& words);
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  // The line the reader is at (1 is the header line).
  long line() const { return line_; }

 private:
  bool fill();              // more bytes into the buffer; false at the end of the input
  bool ensure(size_t n);    // at least n bytes available, unless the input ends first
  bool skip_separators();   // past blanks and line ends; false at the end of the text
  bool field(uint32_t& v);  // one field; false with error_ set, or at the end (error_ empty)
  bool fail(const std::string& reason);
  bool read_header();
  bool start(WordForm form);

  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  int fd_ = -1;
  const char* memory_ = nullptr;  // open_text: the whole text
  bool input_done_ = false;
  bool text_ended_ = false;  // a Ctrl-Z was met
  WordForm form_ = WordForm::kDecimal;
  std::string name_;
  std::string error_;
  EventFileHeader header_;
  uint32_t count_ = 0;
  bool count_read_ = false;
  uint32_t given_ = 0;
  long line_ = 0;
  long skipped_lines_ = 0;       // line ends passed by the last skip_separators
  bool eol_after_field_ = false;  // the plain path took the line end after its last field
};

// "%08u" or "%04x", for messages.
const char* word_form_name(WordForm form);

}  // namespace daq
