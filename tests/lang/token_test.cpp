// The token reader: input text -> token kinds and texts.
#include <gtest/gtest.h>

#include <string>

#include "support/test_daq.h"

namespace daq::test {
namespace {

struct TokenCase {
  const char* input;
  const char* tokens;  // "kind:text" for texts, kind alone for the others, then 8 (T_EOF)
};

void PrintTo(const TokenCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.input)); }

class TokenTable : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenTable, GivesKindsAndTexts) {
  EXPECT_EQ(tokens_of(GetParam().input), GetParam().tokens) << "input: " << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Reader, TokenTable,
    ::testing::Values(
        TokenCase{"def x 100\n", "0:def 0:x 9:100 7 8"},
        // Quoted text with an escaped quote keeps the blank and the quote.
        TokenCase{"\"a \\\"b\"\n", "0:a \"b 7 8"},
        // A semicolon starts a comment that runs to the end of the line.
        TokenCase{"a;b\nc\n", "0:a 7 0:c 7 8"},
        TokenCase{">>\n", "5 7 8"},
        TokenCase{"> >\n", "4 4 7 8"},
        TokenCase{"|<\n", "1 6 7 8"},
        // Numbers: hexadecimal letters and x stay integers; signs and points lead numbers.
        TokenCase{"12 -7 +3 0x1F 1e5\n", "9:12 9:-7 9:+3 9:0x1F 9:1e5 7 8"},
        TokenCase{"3.5 -0.25 .5 1.5e-3\n", "10:3.5 10:-0.25 10:.5 10:1.5e-3 7 8"},
        TokenCase{"-.5 1.2.3 12abc a-b\n", "0:-.5 0:1.2.3 0:12abc 0:a-b 7 8"},
        TokenCase{"+ - .\n", "0:+ 0:- 0:. 7 8"},
        // A word ends at a delimiter, not at a quote or a sign.
        TokenCase{"a\"b c+d\n", "0:a\"b 0:c+d 7 8"},
        // An unknown operation word that is a number yields &UNDEF; an unknown name is an
        // undefined variable, and the rest of the line is dropped.
        TokenCase{"a &1.5 b\n", "0:a 0:&UNDEF 0:b 7 8"},
        TokenCase{"a&b c\nd\n", "0:a 7 0:d 7 8"},
        // End of input inside a token drops it.
        TokenCase{"abc", "8"},
        TokenCase{"\"open", "8"},
        TokenCase{"x\ty  \n\n", "0:x 0:y 7 7 8"},
        TokenCase{"", "8"}));

TEST(TokenReader, LongTokenIsCutToTheBufferAndReadToItsEnd) {
  std::string word(300, 'w');
  TestDaq t(word + " next\n");
  char buf[16];
  EXPECT_EQ(get_token(t.d, buf), T_NAME);
  EXPECT_EQ(std::string(buf), std::string(15, 'w'));
  EXPECT_EQ(get_token(t.d, buf), T_NAME);
  EXPECT_STREQ(buf, "next");
}

TEST(TokenReader, SymbolModeReturnsAmpersandAndSemicolon) {
  TestDaq t("& ; go\n");
  t.run("learn go\nq\n#\n");
  t.d.platform.console.open_text("& ; go\n");
  t.d.interp.symbol_mode = true;
  char buf[kTokenChars + 1];
  EXPECT_EQ(get_token(t.d, buf), T_AMP);
  EXPECT_EQ(get_token(t.d, buf), T_SEMI);
  EXPECT_EQ(get_token(t.d, buf), T_NAME);  // a definition's name is a plain word here
  EXPECT_STREQ(buf, "go");
}

TEST(TokenReader, SkipToEolReadsNothingAfterAnEndOfLine) {
  TestDaq t("\nnext\n");
  char buf[kTokenChars + 1];
  EXPECT_EQ(get_token(t.d, buf), T_EOL);
  skip_to_eol(t.d);
  EXPECT_EQ(get_token(t.d, buf), T_NAME);
  EXPECT_STREQ(buf, "next");
}

TEST(TokenReader, SkipToEolStopsAtTheEndOfAFileWithoutNewline) {
  TestDaq t("a b c");
  char buf[kTokenChars + 1];
  get_token(t.d, buf);
  skip_to_eol(t.d);
  EXPECT_EQ(t.d.interp.last_kind, T_EOF);
}

TEST(TokenReader, DefinitionReplaysInPlaceOfItsName) {
  TestDaq t("learn go\ndefine a 10\ndefine b 20\n#\ngo\n");
  t.run();
  ASSERT_EQ(t.d.store.array_count, 3);
  EXPECT_STREQ(t.d.store.array_table[1].name, "a");
  EXPECT_STREQ(t.d.store.array_table[2].name, "b");
  EXPECT_EQ(t.d.store.array_table[2].length, 20);
}

TEST(TokenReader, RecordsTheArrayNamedByTheLastWord) {
  TestDaq t("define spec 10 type rump\n");
  t.run();
  t.d.platform.console.open_text("spec other\n");
  char buf[kTokenChars + 1];
  get_token(t.d, buf);
  EXPECT_EQ(t.d.interp.last_word_array, 0);
  EXPECT_EQ(t.d.interp.current_rump_array, 0);
  get_token(t.d, buf);
  EXPECT_EQ(t.d.interp.last_word_array, -1);
  EXPECT_EQ(t.d.interp.current_rump_array, 0);
}

TEST(TokenReader, BinaryBytesAndNulsAreReadWithoutHarm) {
  std::string input("ab\0cd \x01\xff\xfe\n", 10);
  EXPECT_EQ(tokens_of(input), std::string("0:ab 0:\x01\xff\xfe 7 8"));
}

// The kind the decoded script lines give a token is the reader's: random tokens of the
// characters that decide it, each read by the reader after a definition of that name.
TEST(TokenReader, ClassifiedAsTheReaderReadsThem) {
  const char alphabet[] = "0123456789+-.xXeEdDaAfFgz\"_";
  uint32_t seed = 1;
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    size_t n = 1 + (seed >> 8) % 6;
    for (size_t k = 0; k < n; ++k) {
      seed = seed * 1103515245u + 12345u;
      text += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
    }
    if (text[0] == '"') continue;
    bool word = false;
    int kind = classify_token(text.data(), text.size(), word);
    TestDaq t("learn " + text + " #\n");
    t.run();
    const bool defined = find_array(t.d.store, text.c_str()) >= 0;
    t.d.platform.console.open_text(text + " follow\n");
    char buf[kTokenChars + 1];
    int read = get_token(t.d, buf);
    if (defined && word) {
      // The word was looked up and its definition (a blank) replayed in its place.
      EXPECT_EQ(read, T_NAME) << text;
      EXPECT_STREQ(buf, "follow") << text;
    } else {
      EXPECT_EQ(read, kind) << text;
      EXPECT_EQ(buf, text) << text;
    }
    // Every name can be defined, but those that would name a folder.
    EXPECT_TRUE(defined || kind != T_NAME || text == "." || text == "..") << text;
  }
}

TEST(TokenReader, IntegerValues) {
  EXPECT_EQ(token_integer("0x1F"), 31);
  EXPECT_EQ(token_integer("-12"), -12);
  EXPECT_EQ(token_integer("1e5"), 1);
  EXPECT_EQ(token_integer("2147483648"), INT32_MAX);
  EXPECT_EQ(token_integer("-99999999999"), INT32_MIN);
}

}  // namespace
}  // namespace daq::test
