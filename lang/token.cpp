// The token reader: one state machine over the characters of the current input.
#include "lang/token.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/daq.h"
#include "lang/waits.h"
#include "lang/compiled_lines.h"

namespace daq {

namespace {

enum State { kBetween, kAfterGt, kQuoted, kWord, kInteger, kFloating, kAfterSign, kAfterPoint };

// Character classes, one table lookup per character.
enum : uint8_t { kDelimiter = 1, kDigit = 2, kExponent = 4 };
constexpr auto kCharClass = [] {
  std::array<uint8_t, 256> t{};
  // Delimiters: tab, newline, blank, ampersand, semicolon, less-than, greater-than, bar.
  for (unsigned char c : {'\t', '\n', ' ', '&', ';', '<', '>', '|'}) t[c] = kDelimiter;
  for (int c = '0'; c <= '9'; ++c) t[c] = kDigit | kExponent;
  for (unsigned char c : {'+', '-', 'D', 'E', 'd', 'e'}) t[c] |= kExponent;
  return t;
}();
constexpr bool is_delimiter(int c) { return kCharClass[c] & kDelimiter; }
constexpr bool is_digit(int c) { return kCharClass[c] & kDigit; }
constexpr bool is_exponent_char(int c) { return kCharClass[c] & kExponent; }

// Letters an integer text may hold: x, an exponent e (1e5 stays an integer text), and the
// hexadecimal digits once an x has been read; so 0x1F is an integer and 12abc a word.
constexpr bool integer_letter(int c, bool hexadecimal) {
  if (c == 'x' || c == 'X' || c == 'e' || c == 'E') return true;
  return hexadecimal && ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'));
}

// The token text being built; characters beyond the caller's buffer are dropped. It is kept
// in char8_t, which aliases nothing, so the reader's state stays in registers while it grows.
struct Text {
  char* buf;
  size_t cap;
  size_t n = 0;
  char8_t local[kTokenChars + 1];
  Text(char* b, size_t c) : buf(b), cap(c < sizeof local ? c : sizeof local) {}
  void store(int c) {
    if (n + 1 < cap) local[n] = static_cast<char8_t>(c);
    ++n;
  }
  void store_run(const char* run, size_t len) {
    size_t room = n + 1 < cap ? cap - 1 - n : 0;
    std::memcpy(local + n, run, len < room ? len : room);
    n += len;
  }
  void terminate() {
    if (!cap) return;
    size_t len = n < cap ? n : cap - 1;
    if (len < 16 && cap >= 16) {
      std::memcpy(buf, local, 16);  // one fixed-size move for the short tokens most are
    } else {
      std::memcpy(buf, local, len);
    }
    buf[len] = '\0';
  }
  void clear() { n = 0; }
};

// One character from the replay or the current input, with the idle poll and the echo.
int next_char_traced(Daq& d) {
  Interp& r = d.interp;
  // A character given back and read again has been echoed already.
  bool echo = r.verbose;
  int c;
  if (r.replaying()) {
    echo = echo && !r.replay_given_back;
    r.replay_given_back = false;
    r.replay_count--;
    r.replay_pos++;
    c = r.replay_text[r.replay_pos] & 0xFF;
    r.last_from_replay = true;
    if (c != '\n' && echo) std::fputc(c, r.current_output);
  } else {
    echo = echo && !r.input_given_back;
    r.input_given_back = false;
    c = r.current_input->get();
    r.last_from_replay = false;
    if (c < 0) {
      r.last_kind = T_EOF;
      return -1;
    }
  }
  d.platform.poll();
  if (r.event_buffer_full) idle_poll(d);
  if (r.level > 0 && c != '\n' && echo) std::fputc(c, r.current_output);
  return c;
}

// The common case, kept small enough to inline: no replay, no trace.
inline int next_char(Daq& d) {
  Interp& r = d.interp;
  if (r.replaying() | r.verbose | r.last_from_replay) [[unlikely]]
    return next_char_traced(d);
  int c = r.current_input->get();
  if (c < 0) [[unlikely]] {
    r.last_kind = T_EOF;
    return -1;
  }
  // The idle poll's flag test; the devices are polled once a token (get_token).
  if (r.event_buffer_full) [[unlikely]]
    idle_poll(d);
  return c;
}

// Characters come straight from the input, with no echo and no replay.
inline bool plain_reading(const Interp& r) { return !(r.replaying() | r.verbose | r.last_from_replay); }

}  // namespace

void consume_buffered(Daq& d, size_t n) {
  d.interp.current_input->skip(n);
  if (d.interp.event_buffer_full) [[unlikely]]
    idle_poll(d);
}

namespace {

void push_back(Daq& d) {
  Interp& r = d.interp;
  if (r.last_from_replay) {
    if (r.verbose) r.replay_given_back = true;
    r.replay_count++;
    r.replay_pos--;
  } else {
    if (r.verbose) r.input_given_back = true;
    r.current_input->unget();
  }
}

// A comment: drop raw characters up to and including the next newline (found with one
// search where the input has it buffered).
void drop_comment(Daq& d) {
  Interp& r = d.interp;
  if (!r.replaying()) {
    Input& in = *r.current_input;
    const char* p = in.buffered_begin();
    if (const void* nl = std::memchr(p, '\n', static_cast<size_t>(in.buffered_end() - p))) {
      r.input_given_back = false;
      r.last_from_replay = false;
      consume_buffered(d, static_cast<size_t>(static_cast<const char*>(nl) - p) + 1);
      return;
    }
  }
  for (;;) {
    int c = read_raw_char(d);
    if (c < 0 || c == '\n') return;
  }
}

// Starts replaying a stored definition in place of its name.
void start_replay(Daq& d, const ArrayDescriptor& a) {
  Interp& r = d.interp;
  r.memo_spoiled = true;
  r.replay_text.assign(a.data, a.data + (a.length > 0 ? a.length : 0));
  if (r.replay_text.empty()) r.replay_text.push_back(' ');
  r.replay_count = static_cast<int16_t>(a.length & 0xFFFF);
  r.replay_pos = 0;
  r.replay_given_back = false;  // its characters are all new
}

// "&": reads the operation word and carries it out.
int script_operation(Daq& d, char* buf, size_t cap) {
  Interp& r = d.interp;
  const bool first_operation = !r.memo_spoiled;
  r.memo_spoiled = true;  // what an operation yields depends on more than the text
  char op[kOpTokenChars + 1];
  int kind = get_token(d, op);
  if (kind == T_AMP) kind = get_token(d, op);
  if (kind == T_EOF) return T_EOF;
  if (kind == T_INTEGER) {
    int value_kind = T_NAME;
    if (numbered_variable(d, op, buf, cap, value_kind)) {
      // A token that is nothing but a variable reference can be learned as one: the slot it
      // names is fixed for the script's level; only its value is read afresh.
      if (first_operation && std::strlen(op) < sizeof r.memo_reference) {
        r.memo_spoiled = false;
        std::strcpy(r.memo_reference, op);
      }
      return value_kind;
    }
  } else if (kind == T_NAME || kind == T_FLOATING) {
    // A script passing the same operation again finds it resolved on the learned token.
    MemoToken* learned = d.interp.last_memo;
    OpFn fn = learned && learned->meaning ? reinterpret_cast<OpFn>(learned->meaning) : d.interp.ops.find(op);
    if (fn) {
      if (learned) learned->meaning = reinterpret_cast<void*>(fn);
      return fn(d, buf, cap);
    }
  }
  if (kind != T_NAME) {
    const char* text = (kind == T_INTEGER || kind == T_FLOATING) ? op : "";
    std::fprintf(d.out(), "\n ERROR(token): Undefined &command %s\n", text);
    if (kind == T_EOL) return T_EOL;  // a lone "&" at the end of a line keeps its line end
    set_result(buf, cap, "&UNDEF");
    return T_NAME;
  }
  int value_kind = T_NAME;
  if (named_variable(d, op, buf, cap, value_kind)) return value_kind;
  std::fprintf(d.out(), "\nERROR(Token): Undefined variable %s.", op);
  discard_line(d);
  return T_EOL;
}

// Replays started by words of a replay, one after the other, beyond which the definitions
// are taken to replay each other without end.
constexpr int kMaxReplayChain = 100;

bool finish_word(Daq& d, const char* word, bool from_replay);

// Copies a token's text (cut to the caller's buffer) and terminates it; available is how many
// characters from text on may be read.
void copy_text(char* buf, size_t cap, const char* text, size_t len, size_t available) {
  if (cap == 0) return;
  size_t room = (cap < kTokenChars + 1 ? cap : kTokenChars + 1) - 1;
  if (len > room) len = room;
  if (len < 16 && cap >= 16 && available >= 16) std::memcpy(buf, text, 16);  // one fixed move
  else std::memcpy(buf, text, len);
  buf[len] = '\0';
}

// A token of the characters up to a delimiter (a word, a number, a lone sign or point) that
// starts at the input's position and whose delimiter is buffered behind it: it is classified
// as the states of read_token would and copied from the input's buffer in one move, the input
// left at the delimiter; a word is finished (kGoOn when a definition replays in its place).
// kNotBuffered when the token runs past what is buffered.
int buffered_run(Daq& d, char* buf, size_t cap) {
  Input& in = *d.interp.current_input;
  const char* start = in.buffered_begin();
  const char* end = in.buffered_end();
  const char* q = start + 1;
  while (q < end && !is_delimiter(static_cast<unsigned char>(*q))) ++q;
  if (q == end) return kNotBuffered;
  const size_t len = static_cast<size_t>(q - start);
  consume_buffered(d, len);
  bool word;
  const int kind = classify_token(start, len, word);
  copy_text(buf, cap, start, len, static_cast<size_t>(end - start));
  if (!word) return kind;
  if (!finish_word(d, buf, false)) return kGoOn;
  return T_NAME;
}

// A quoted text at the input's position whose closing quote is buffered, with no backslash
// before it: its characters in one move, the input left after the quote. kNotBuffered
// otherwise.
int buffered_quote(Daq& d, char* buf, size_t cap) {
  Input& in = *d.interp.current_input;
  const char* start = in.buffered_begin() + 1;
  const char* end = in.buffered_end();
  const char* q = start;
  while (q < end && *q != '"' && *q != '\\') ++q;
  if (q == end || *q != '"') return kNotBuffered;
  consume_buffered(d, static_cast<size_t>(q - start) + 2);
  copy_text(buf, cap, start, static_cast<size_t>(q - start), static_cast<size_t>(end - start));
  return T_NAME;
}

// Skips the blanks buffered at the input's position.
void skip_buffered_blanks(Daq& d) {
  Input& in = *d.interp.current_input;
  const char* p = in.buffered_begin();
  const char* end = in.buffered_end();
  const char* q = p;
  while (q < end && (*q == ' ' || *q == '\t')) ++q;
  if (q == p) return;
  consume_buffered(d, static_cast<size_t>(q - p));
}

// The plain path made cheap: where nothing is traced or replayed, a token that ends within
// what the input has buffered is taken in one piece (the blanks before it, a line end, a
// quoted text, a run up to a delimiter). kNotBuffered leaves the input where the characters
// are to be read one by one; kGoOn when a definition replays in place of the word.
int read_buffered_token(Daq& d, char* buf, size_t cap) {
  skip_buffered_blanks(d);
  Input& in = *d.interp.current_input;
  const char* p = in.buffered_begin();
  if (p == in.buffered_end()) return kNotBuffered;
  switch (*p) {
    case '\n':
      consume_buffered(d, 1);
      return T_EOL;
    case '"': return buffered_quote(d, buf, cap);
    case '&': case ';': case '<': case '>': case '|': return kNotBuffered;
    default: return buffered_run(d, buf, cap);
  }
}

// A word has been read: note the array it names; a stored definition is replayed in its
// place (false: the word is not returned, reading starts afresh from the definition).
bool finish_word(Daq& d, const char* word, bool from_replay) {
  Interp& r = d.interp;
  int index = find_array(d.store, word);
  r.last_word_array = static_cast<int16_t>(index);
  r.memo_word = true;
  if (index < 0) return true;
  const ArrayDescriptor& a = d.store.array_table[index];
  if (!r.symbol_mode && a.type == kDefinition) {
    r.replay_chain = from_replay ? r.replay_chain + 1 : 1;
    if (r.replay_chain > kMaxReplayChain) {
      // The definition is dropped with the replay that named it; reading goes on with the
      // input after the word that started the chain.
      std::fprintf(d.out(), "\nERROR(Token): Definition %s replays itself (%d replays in a row), replay ended.\n",
                   word, kMaxReplayChain);
      r.replay_count = 0;
      r.replay_chain = 0;
      return false;
    }
    start_replay(d, a);
    return false;
  }
  if (a.type == kRump) r.current_rump_array = static_cast<int16_t>(index);
  return true;
}

// The token's characters one by one, through the states of a token; kGoOn when reading is to
// start afresh (a definition replays in place of the word, an operation was transparent).
int read_token_chars(Daq& d, char* buf, size_t cap) {
  Interp& r = d.interp;
  Text t{buf, cap};
  State state = kBetween;
  bool hexadecimal = false;
  bool from_replay = false;  // the token began with a character of a replay
  for (;;) {
    int c = next_char(d);
    if (c < 0) return T_EOF;
    switch (state) {
      case kBetween:
        while (c == ' ' || c == '\t') {  // blanks between tokens, in one tight loop
          c = next_char(d);
          if (c < 0) return T_EOF;
        }
        from_replay = r.last_from_replay;
        switch (c) {
          case '\t': case ' ': break;
          case '\n': return T_EOL;
          case '"': state = kQuoted; break;
          case '&':
            if (r.symbol_mode) return T_AMP;
            return script_operation(d, buf, cap);
          case '+': case '-': case '.':
            t.store(c);
            state = c == '.' ? kAfterPoint : kAfterSign;
            break;
          case ';':
            if (r.symbol_mode) return T_SEMI;
            drop_comment(d);
            return T_EOL;
          case '<': return T_LT;
          case '>': state = kAfterGt; break;
          case '|': return T_BAR;
          default:
            t.store(c);
            state = is_digit(c) ? kInteger : kWord;
        }
        break;
      case kAfterGt:
        if (c == '>') return T_GTGT;
        push_back(d);
        return T_GT;
      case kQuoted:
        if (c == '"') {
          t.terminate();
          return T_NAME;
        }
        if (c == '\\') {
          c = next_char(d);
          if (c < 0) return T_EOF;
        }
        t.store(c);
        break;
      case kWord:
        while (!is_delimiter(c)) {  // the rest of a word, in one tight loop
          t.store(c);
          c = next_char(d);
          if (c < 0) return T_EOF;
        }
        push_back(d);
        t.terminate();
        if (!finish_word(d, buf, from_replay)) return kGoOn;
        return T_NAME;
      case kInteger:
        while (is_digit(c)) {  // the digits of a number, in one tight loop
          t.store(c);
          c = next_char(d);
          if (c < 0) return T_EOF;
        }
        if (is_delimiter(c)) {
          push_back(d);
          t.terminate();
          return T_INTEGER;
        }
        t.store(c);
        if (c == 'x' || c == 'X') hexadecimal = true;
        if (c == '.') state = kFloating;
        else if (!is_digit(c) && !integer_letter(c, hexadecimal)) state = kWord;
        break;
      case kFloating:
        if (is_delimiter(c)) {
          push_back(d);
          t.terminate();
          return T_FLOATING;
        }
        t.store(c);
        if (!is_exponent_char(c)) state = kWord;
        break;
      case kAfterSign:
      case kAfterPoint:
        if (is_delimiter(c)) {
          push_back(d);
          t.terminate();
          return T_NAME;
        }
        t.store(c);
        if (is_digit(c)) state = state == kAfterSign ? kInteger : kFloating;
        else state = kWord;
        break;
    }
  }
}

int read_token(Daq& d, char* buf, size_t cap) {
  for (;;) {
    int kind = plain_reading(d.interp) ? read_buffered_token(d, buf, cap) : kNotBuffered;
    if (kind == kNotBuffered) kind = read_token_chars(d, buf, cap);
    if (kind != kGoOn) return kind;
  }
}

constexpr bool has_text(int kind) { return kind == T_NAME || kind == T_INTEGER || kind == T_FLOATING; }

// A learned token that is a numbered variable reference ("&3"): its text is the number.
constexpr uint8_t kLearnedReference = 0xFF;

int learned_reference(Daq& d, const char* number, char* buf, size_t cap) {
  int kind = T_NAME;
  if (numbered_variable(d, number, buf, cap, kind)) return kind;
  std::fprintf(d.out(), "\n ERROR(token): Undefined &command %s\n", number);
  set_result(buf, cap, "&UNDEF");
  return T_NAME;
}

// Reads a token of a script, from what was learned of that position when it can: a loop that
// passes the same lines again reads each token with one lookup. Traces, replays and the label
// scan read character by character, as does anything an operation takes part in.
int read_script_token(Daq& d, TextInput& script, char* buf, size_t cap) {
  Interp& r = d.interp;
  size_t start = script.offset();
  if (MemoToken* m = script.memo_at(start)) {
    r.last_memo = m;
    if (r.event_buffer_full) [[unlikely]]
      idle_poll(d);
    script.seek(m->end);
    if (m->kind == kLearnedReference) return learned_reference(d, m->text, buf, cap);
    if (!has_text(m->kind)) return m->kind;
    size_t n = m->len < cap ? m->len : cap - 1;
    std::memcpy(buf, m->text, n);
    buf[n] = '\0';
    if (!m->word || finish_word(d, buf, false)) return m->kind;
    return read_token(d, buf, cap);  // a definition replays in place of the word
  }
  // An operation reads its operands with nested calls: each learns its own token, and the
  // outer one, spoiled by the operation, is restored when the inner one returns.
  bool outer_spoiled = r.memo_spoiled, outer_word = r.memo_word;
  char outer_reference[sizeof r.memo_reference];
  std::memcpy(outer_reference, r.memo_reference, sizeof outer_reference);
  r.memo_spoiled = false;
  r.memo_word = false;
  r.memo_reference[0] = '\0';
  int kind = read_token(d, buf, cap);
  bool spoiled = r.memo_spoiled, word = r.memo_word;
  char reference[sizeof r.memo_reference];
  std::memcpy(reference, r.memo_reference, sizeof reference);
  r.memo_spoiled = outer_spoiled;
  r.memo_word = outer_word;
  std::memcpy(r.memo_reference, outer_reference, sizeof outer_reference);
  if (spoiled || kind == T_EOF || r.replaying()) return kind;
  MemoToken m{static_cast<uint32_t>(script.offset()), static_cast<uint8_t>(kind), 0, word, {}, nullptr};
  if (reference[0]) {
    m.kind = kLearnedReference;
    m.len = static_cast<uint8_t>(std::strlen(reference));
    std::memcpy(m.text, reference, m.len + 1);
  } else if (has_text(kind)) {
    size_t len = std::strlen(buf);
    if (len >= sizeof m.text || len + 1 >= cap) return kind;  // long or cut: not learned
    m.len = static_cast<uint8_t>(len);
    std::memcpy(m.text, buf, len);
  }
  script.remember(start, m);
  return kind;
}

}  // namespace

int read_input_char(Daq& d) {
  d.interp.input_given_back = false;  // taken raw: the next one is new
  int c = d.interp.current_input->get();
  if (c >= 0 && d.interp.event_buffer_full) [[unlikely]]
    idle_poll(d);
  return c;
}

int read_raw_char(Daq& d) {
  Interp& r = d.interp;
  if (r.replaying()) {
    r.replay_given_back = false;
    r.replay_count--;
    r.replay_pos++;
    r.last_from_replay = true;
    return r.replay_text[r.replay_pos] & 0xFF;
  }
  r.last_from_replay = false;
  return read_input_char(d);
}

namespace {

// Operations read their operands and their words through the token reader, which may run
// further operations inside them ("&&&&...", or a script that jumps back into such a line):
// past this depth the level ends with a message instead of running out of stack.
constexpr int kMaxNesting = 2000;

// Thrown past every operation in progress to the outermost reader: none of them goes on
// (no message of theirs, no wait, no output), the line or level ends.
struct NestedTooDeeply {};

[[noreturn]] void nested_too_deeply(Daq& d) {
  Interp& r = d.interp;
  r.replay_count = 0;
  if (r.level > 0) {
    std::fprintf(d.out(), "\nERROR(Token): Operations nested too deeply (%d), script level ended.\n", kMaxNesting);
    if (TextInput* script = r.current_input->text_input()) script->seek(script->text().size());
  } else {
    std::fprintf(d.out(), "\nERROR(Token): Operations nested too deeply (%d), line dropped.\n", kMaxNesting);
    for (int c = read_input_char(d); c >= 0 && c != '\n'; c = read_input_char(d)) {
    }
  }
  throw NestedTooDeeply{};
}

int read_next_token(Daq& d, char* buf, size_t cap) {
  Interp& r = d.interp;
  if (r.token_depth >= kMaxNesting) nested_too_deeply(d);
  d.platform.poll();
  r.token_depth++;
  r.last_memo = nullptr;
  TextInput* script = r.current_input->text_input();
  int kind;
  if (script && script->rereading() && !r.symbol_mode && !r.verbose && !r.replaying() && !r.last_from_replay) {
    // A script that jumps back: its lines run from their decoded form where they have one,
    // its tokens are read from what was learned of them where they were learned.
    kind = d.script.compile_lines ? read_compiled(d, *script, buf, cap) : kTokenReader;
    if (kind == kTokenReader) kind = read_script_token(d, *script, buf, cap);
  } else {
    kind = read_token(d, buf, cap);
  }
  r.token_depth--;
  return kind;
}

// The outermost read: the operations it runs may be abandoned from any depth, and the
// reader's state is then put back as it was when this read began.
int read_outermost_token(Daq& d, char* buf, size_t cap) {
  Interp& r = d.interp;
  const bool symbol_mode = r.symbol_mode;
  const uint16_t verbose = r.verbose;  // the label scan of a jump silences it for a while
  int kind;
  try {
    kind = read_next_token(d, buf, cap);
  } catch (const NestedTooDeeply&) {
    r.token_depth = 0;
    r.symbol_mode = symbol_mode;
    r.verbose = verbose;
    r.memo_spoiled = r.memo_word = false;
    r.memo_reference[0] = '\0';
    r.last_memo = nullptr;
    kind = r.level > 0 ? T_EOF : T_EOL;  // a script level ends; at the keyboard the line has
  }
  r.last_kind = kind;
  return kind;
}

}  // namespace

int get_token(Daq& d, char* buf, size_t cap) {
  return d.interp.token_depth == 0 ? read_outermost_token(d, buf, cap) : read_next_token(d, buf, cap);
}

void skip_to_eol(Daq& d) {
  while (d.interp.last_kind != T_EOL && d.interp.last_kind != T_EOF)
    get_token(d, d.interp.token);
}

void discard_line(Daq& d) {
  for (;;) {
    int kind = get_token(d, d.interp.token);
    if (kind == T_EOL || kind == T_EOF) return;
  }
}

int32_t token_integer(const char* text) {
  const char* x = std::strpbrk(text, "xX");
  long long v;
  errno = 0;
  if (x) {
    bool negative = text[0] == '-';
    v = std::strtoll(x + 1, nullptr, 16);
    if (negative) v = -v;
  } else {
    v = std::strtoll(text, nullptr, 10);
  }
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

uint64_t token_bits(const char* text) {
  const char* x = std::strpbrk(text, "xX");
  const bool negative = text[0] == '-';
  const char* p = x ? x + 1 : text + (text[0] == '-' || text[0] == '+');
  uint64_t v = 0;  // unsigned arithmetic wraps: exactly the value modulo 2^64
  for (;; ++p) {
    int digit;
    if (*p >= '0' && *p <= '9') digit = *p - '0';
    else if (x && *p >= 'a' && *p <= 'f') digit = *p - 'a' + 10;
    else if (x && *p >= 'A' && *p <= 'F') digit = *p - 'A' + 10;
    else break;
    v = v * (x ? 16 : 10) + static_cast<uint64_t>(digit);
  }
  return negative ? 0 - v : v;
}

double token_floating(const char* text) {
  // The D exponent of FORTRAN-style numbers reads as E.
  char copy[kTokenChars + 1];
  std::strncpy(copy, text, kTokenChars);
  copy[kTokenChars] = '\0';
  for (char* p = copy; *p; ++p)
    if (*p == 'd' || *p == 'D') *p = 'e';
  return std::strtod(copy, nullptr);
}

int command_fail(Daq& d, int number, const char* fmt, const char* arg) {
  std::fprintf(d.out(), fmt, arg);
  skip_to_eol(d);
  return number;
}

int next_operand(Daq& d, char* buf) {
  buf[0] = '\0';
  return get_token(d, buf, kTokenChars + 1);
}

bool is_special_symbol(int kind) { return kind >= T_BAR && kind <= T_LT; }

const char* symbol_spelling(int kind) {
  switch (kind) {
    case T_BAR: return "|";
    case T_AMP: return "&";
    case T_SEMI: return ";";
    case T_GT: return ">";
    case T_GTGT: return ">>";
    case T_LT: return "<";
    default: return "";
  }
}

bool is_token_delimiter(unsigned char c) { return is_delimiter(c); }

// The states of read_token over the same characters.
int classify_token(const char* text, size_t n, bool& word) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  State state = at(0) == '+' || at(0) == '-' ? kAfterSign : at(0) == '.' ? kAfterPoint : is_digit(at(0)) ? kInteger : kWord;
  bool hexadecimal = false;
  for (size_t i = 1; i < n && state != kWord; ++i) {
    int c = at(i);
    switch (state) {
      case kInteger:
        if (is_digit(c)) break;
        if (c == 'x' || c == 'X') hexadecimal = true;
        if (c == '.') state = kFloating;
        else if (!integer_letter(c, hexadecimal)) state = kWord;
        break;
      case kFloating:
        if (!is_exponent_char(c)) state = kWord;
        break;
      default:  // after a leading sign or point
        state = is_digit(c) ? (state == kAfterSign ? kInteger : kFloating) : kWord;
    }
  }
  word = state == kWord;
  return state == kInteger ? T_INTEGER : state == kFloating ? T_FLOATING : T_NAME;
}

}  // namespace daq
