#pragma once
// The token reader: the only reader of command input. It groups characters into tokens,
// carries out "&" script operations in place, replays stored text definitions and records
// which array the last word named.
#include <cstddef>
#include <cstdint>

namespace daq {

struct Daq;

enum TokenKind : int {
  T_NAME = 0,
  T_BAR = 1,
  T_AMP = 2,
  T_SEMI = 3,
  T_GT = 4,
  T_GTGT = 5,
  T_LT = 6,
  T_EOL = 7,
  T_EOF = 8,
  T_INTEGER = 9,
  T_FLOATING = 10,
};

// What the reader's steps return besides a token kind: every one is negative, so none is a
// kind. They share an int with the kinds (an operation returns either), hence a plain enum.
enum ReaderResult : int {
  kGoOn = -1,         // an operation was transparent: reading simply goes on
  kNotBuffered = -2,  // the token runs past what the input has buffered: it is read by character
  kTokenReader = -3,  // the decoded lines hand over: the reader goes on from the input's position
  kJumped = -4,       // a decoded step has jumped: reading goes on at the start of another line
};

// Main token buffer size (132 characters and a terminator) and the operations' buffers.
inline constexpr size_t kTokenChars = 132;
inline constexpr size_t kOpTokenChars = 79;

// Reads the next token into buf (capacity cap bytes, terminator included) and returns its
// kind. A token longer than the buffer is cut to fit; the rest of it is read and dropped, so
// the next token starts where the long one ended.
int get_token(Daq& d, char* buf, size_t cap);
template <size_t N>
int get_token(Daq& d, char (&buf)[N]) {
  return get_token(d, buf, N);
}

// Discards the rest of the current line (nothing if the last token ended it).
void skip_to_eol(Daq& d);
// Takes n characters buffered at the input's position as the reader would one by one: the
// idle poll's test of a full event buffer is made once for them.
void consume_buffered(Daq& d, size_t n);
// A command's failure: the message written (a format with at most one %s, filled by arg), the
// rest of the line skipped, the failure number returned.
[[gnu::format(printf, 3, 0)]] int command_fail(Daq& d, int number, const char* fmt, const char* arg = "");
// Reads an operand into a buffer of kTokenChars + 1, emptied first so that a token without
// text shows as "".
int next_operand(Daq& d, char* buf);

// Reads and drops tokens up to and including the end of the line, whatever came last.
void discard_line(Daq& d);

// Reads one raw character of the current input (no replay, no echo), or -1 at its end.
int read_input_char(Daq& d);
// Reads one raw character of the current source: the definition being replayed, else the
// input. For the constructs that take raw characters (comments, skipped conditions, learn,
// the shell's remainder of a line), so that inside a replay they act on the definition.
int read_raw_char(Daq& d);

// The value of an integer token text: decimal, or hexadecimal after an x ("0x1F", "x1f").
// Values beyond 32 bits are held at the nearest 32-bit limit.
int32_t token_integer(const char* text);
// The same text's value modulo 2^64, however many digits it has: what a setting of 16 or 32
// bits keeps of a number is its low bits.
uint64_t token_bits(const char* text);
double token_floating(const char* text);

bool is_special_symbol(int kind);
// The characters a symbol token stands for ("|", "&", ";", ">", ">>", "<"); "" for any other
// kind of token.
const char* symbol_spelling(int kind);

// A delimiter of the reader: tab, newline, blank, ampersand, semicolon, <, > and |.
bool is_token_delimiter(unsigned char c);
// The kind the reader gives a token of n characters that holds no delimiter and does not
// start with a double quote (T_NAME, T_INTEGER or T_FLOATING), and whether it finishes it as
// a word: one that is looked up in the array table.
int classify_token(const char* text, size_t n, bool& word);

}  // namespace daq
