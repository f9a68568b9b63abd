// The one event-file reader: the files the save writes in both forms and the DOS PC's, the
// block edges, and every reason a file is refused, with its line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "files/event_file.h"
#include "files/files_fixture.h"
#include "files/text_spectrum.h"

namespace daq::test {
namespace {

class EventFileTest : public FilesTest {};

// n words in the layout the save writes: ten to a line, no separators, the last line ended
// only when n + 1 is a multiple of ten.
std::string saved_text(const std::vector<uint16_t>& words, bool hex, const char* eol = "\n") {
  char b[96];
  std::snprintf(b, sizeof b, " %07u %07u %07u %07u %07lu %07lu", 3u, 12u, 0u, static_cast<unsigned>(words.size()),
                1231114ul, 221320ul);
  std::string t = std::string(b) + eol;
  std::vector<uint16_t> all{static_cast<uint16_t>(words.size())};
  all.insert(all.end(), words.begin(), words.end());
  for (size_t i = 0; i < all.size(); ++i) {
    std::snprintf(b, sizeof b, hex ? "%04x" : "%08u", all[i]);
    t += b;
    if (i % 10 == 9) t += eol;
  }
  return t;
}

std::vector<uint16_t> some_words(size_t n) {
  std::vector<uint16_t> w(n);
  for (size_t i = 0; i < n; ++i) w[i] = static_cast<uint16_t>((i % 8) << 12 | (i * 37 % 4096));
  return w;
}

TEST_F(EventFileTest, ReadsWhatTheSaveWritesInBothForms) {
  const std::vector<uint16_t> words = some_words(123);
  for (bool hex : {false, true}) {
    write_file("data/ev.012", saved_text(words, hex));
    EventFile f;
    std::string error;
    ASSERT_TRUE(load_event_file("data/ev.012", hex ? WordForm::kHex : WordForm::kDecimal, f, error)) << error;
    EXPECT_EQ(f.words, words);
    EXPECT_TRUE(f.header.numbers);
    EXPECT_EQ(f.header.disk, 3u);
    EXPECT_EQ(f.header.sequence, 12u);
    EXPECT_EQ(f.header.count, 123u);
    EXPECT_EQ(f.header.date, 1231114u);
    EXPECT_EQ(f.header.time, 221320u);
  }
}

TEST_F(EventFileTest, DosFilesUpperCaseNamesAndHandMadeSpacing) {
  const std::vector<uint16_t> words = some_words(29);
  write_file("data/EV.013", saved_text(words, false, "\r\n") + "\r\n\x1a");
  EventFile f;
  std::string error;
  ASSERT_TRUE(load_event_file("data/ev.013", WordForm::kDecimal, f, error)) << error;
  EXPECT_EQ(f.words, words);
  EXPECT_EQ(f.path, "data/EV.013");

  write_file("data/hand", "a header\n0003 1001 2002\n\t3003 \n");
  ASSERT_TRUE(load_event_file("data/hand", WordForm::kHex, f, error)) << error;
  EXPECT_EQ(f.words, (std::vector<uint16_t>{0x1001, 0x2002, 0x3003}));
  EXPECT_FALSE(f.header.numbers);
}

TEST_F(EventFileTest, BlockEdgesFallAnywhere) {
  // Small reads and small blocks of words put every field and line end across an edge.
  const std::vector<uint16_t> words = some_words(997);
  for (bool hex : {false, true})
    for (const char* eol : {"\n", "\r\n"}) {
      write_file("data/ev.014", saved_text(words, hex, eol));
      for (size_t block : {64, 65, 100, 4096}) {
        EventFileReader r(block);
        ASSERT_TRUE(r.open("data/ev.014", hex ? WordForm::kHex : WordForm::kDecimal)) << r.error();
        std::vector<uint16_t> got;
        uint16_t out[7];
        while (size_t n = r.next(out, 7)) got.insert(got.end(), out, out + n);
        ASSERT_FALSE(r.failed()) << r.error();
        EXPECT_EQ(got, words) << block << hex;
      }
    }
}

TEST_F(EventFileTest, MalformedFilesNameTheLineAndTheReason) {
  struct Case {
    const char* text;
    WordForm form;
    const char* error;  // after "data/bad:"
  } cases[] = {
      {"", WordForm::kDecimal, "0: no header line"},
      {"header only\n", WordForm::kDecimal, "1: no count"},
      {"h\n00000003 00004097\n", WordForm::kDecimal, "2: truncated: 1 of 3 words"},
      {"h\n0000000300004097\n00004098\n", WordForm::kDecimal, "3: truncated: 2 of 3 words"},
      {"h\n00000002 00004097 hello\n", WordForm::kDecimal, "2: 'hello' is not an 8-digit decimal word"},
      {"h\n00000002\n0000409700x08194\n", WordForm::kDecimal, "3: '00x08194' is not an 8-digit decimal word"},
      {"h\n00000001 00004097 00004098\n", WordForm::kDecimal, "2: more words than the count 1"},
      {"h\n00000001\n00004097\n\n00004098", WordForm::kDecimal, "5: more words than the count 1"},
      {"h\n00000002 00070000 00000001\n", WordForm::kDecimal, "2: '00070000' does not fit 16 bits"},
      {"h\n00100000000000010000000200000003", WordForm::kDecimal,
       "2: the count 100000 does not fit 16 bits: a file holds at most 65535 words"},
      {"h\n00000002 4097 00000001\n", WordForm::kDecimal, "2: '4097' is not an 8-digit decimal word"},
      {"h\n0002 10g1 2002\n", WordForm::kHex, "2: '10g1' is not a 4-digit hexadecimal word"},
      {"h\n00000001\r00004097\n", WordForm::kDecimal, "2: '\\r' is not an 8-digit decimal word"},
      // A damaged file's control bytes are shown, not sent to the terminal.
      {"h\n00000002 0000\x1b[2J\x9b\n", WordForm::kDecimal, "2: '0000\\x1b[2J' is not an 8-digit decimal word"},
      {"h\n0001 \x9b\x07\n", WordForm::kHex, "2: '\\x9b\\x07' is not a 4-digit hexadecimal word"},
      {"h\n00000002 00004097\x1a 00004098\n", WordForm::kDecimal, "2: truncated: 1 of 2 words"},
  };
  for (const Case& c : cases) {
    write_file("data/bad", c.text);
    EventFile f;
    std::string error;
    EXPECT_FALSE(load_event_file("data/bad", c.form, f, error)) << c.text;
    EXPECT_EQ(error, std::string("data/bad:") + c.error) << c.text;
    EXPECT_TRUE(f.words.empty());
  }
}

TEST_F(EventFileTest, MissingFilesAndFolders) {
  EventFile f;
  std::string error;
  EXPECT_FALSE(load_event_file("data/none.010", WordForm::kDecimal, f, error));
  EXPECT_EQ(error, "data/none.010: no such file");
  EXPECT_FALSE(load_event_file("data", WordForm::kDecimal, f, error));
  EXPECT_EQ(error, "data: not a file");
  // A FIFO without a writer is refused at once, not waited on.
  ASSERT_EQ(mkfifo("data/ev.010", 0600), 0);
  EXPECT_FALSE(load_event_file("data/ev.010", WordForm::kDecimal, f, error));
  EXPECT_EQ(error, "data/ev.010: not a file");
}

}  // namespace
}  // namespace daq::test

namespace daq::test {
namespace {

// The text writers' one formatter gives what "%08u" / "%04x" and a line end after every tenth
// value gave, for every count and the edge values, across its blocks.
TEST(TextValues, TheFormatterWritesWhatPrintfWrote) {
  std::vector<uint16_t> values = {0, 1, 9, 10, 99, 100, 9999, 10000, 65535, 0xabcd, 0x8000, 4095};
  for (int i = 0; i < 20000; ++i) values.push_back(static_cast<uint16_t>(i * 7919));
  for (bool hex : {false, true})
    for (size_t count : {size_t{0}, size_t{1}, size_t{9}, size_t{10}, size_t{11}, size_t{8001}, values.size()}) {
      std::string expected;
      char b[16];
      for (size_t i = 0; i < count; ++i) {
        std::snprintf(b, sizeof b, hex ? "%04x" : "%08u", values[i]);
        expected += b;
        if ((i + 1) % 10 == 0) expected += '\n';
      }
      char* text = nullptr;
      size_t size = 0;
      FILE* f = open_memstream(&text, &size);
      write_text_values(f, values.data(), static_cast<int32_t>(count), hex);
      std::fclose(f);
      EXPECT_EQ(std::string(text, size), expected) << count << hex;
      std::free(text);
    }
}

}  // namespace
}  // namespace daq::test
