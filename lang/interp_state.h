#pragma once
// State of the command interpreter: the loop, the token reader and the script variables.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lang/commands.h"
#include "lang/ops.h"
#include "lang/token.h"
#include "platform/input.h"

namespace daq {

inline constexpr int kMaxLevel = 4;
inline constexpr int kVarLevels = 5;
inline constexpr int kVarSlots = 20;
inline constexpr int kStackEntries = 10;

struct StackEntry {
  char text[16] = {};
  int16_t kind = T_NAME;
};

// The numbers of a variable's text, kept beside it: valid while the variable's 16 bytes are
// the ones they were worked out from, so a writer of the text needs to know nothing of them.
// While decoded script lines run, a 16-bit result may be kept as the number alone (stale):
// its text is written when something reads it as text, and whenever the decoded lines hand
// over to anything else.
struct KeptNumber {
  char text[16];
  int16_t int16;  // int16_value of the text
  double number;  // leading_number of the text
  bool stale;     // the number is the value; the variable's text is yet to be written
  bool listed;    // in stale_slots
};

// Script variables: 20 text slots for each of the five levels; row 0 is the keyboard level
// and doubles as the globals.
struct ScriptVars {
  ScriptVars();
  char var_value[kVarLevels][kVarSlots][16];
  int16_t var_kind[kVarLevels][kVarSlots];
  char var_name[kVarLevels][kVarSlots][15];
  int var_count = kVarSlots;
  StackEntry stack[kStackEntries];
  int nstack = 0;
  KeptNumber kept[kVarLevels][kVarSlots];
  int stale_count = 0;  // entries of stale_slots (some may have been written since)
  uint8_t stale_slots[kVarLevels * kVarSlots];
};

// Operation words by first character and length: a lookup compares one or two words.
class OpTable {
 public:
  void add(const Op& op) {
    auto& bucket = buckets_[slot(op.word, std::strlen(op.word))];
    for (const auto& e : bucket)
      if (std::strcmp(e.op->word, op.word) == 0) return;  // the first listed wins
    bucket.push_back({std::strlen(op.word), &op});
  }
  // The row of an operation word, or nullptr.
  const Op* find_op(const char* word) const {
    size_t len = std::strlen(word);
    for (const auto& e : buckets_[slot(word, len)])
      if (e.len == len && std::memcmp(e.op->word, word, len) == 0) return e.op;
    return nullptr;
  }
  OpFn find(const char* word) const {
    const Op* op = find_op(word);
    return op ? op->fn : nullptr;
  }

 private:
  struct Entry {
    size_t len;
    const Op* op;  // a row of a family's static table
  };
  static size_t slot(const char* word, size_t len) {
    return (static_cast<unsigned char>(word[0]) * 16 + (len & 15)) & (kBuckets - 1);
  }
  static constexpr size_t kBuckets = 4096;
  std::vector<Entry> buckets_[kBuckets];
};

struct Interp {
  // Command loop.
  int level = 0;
  Input* current_input = nullptr;
  FILE* current_output = nullptr;
  char script_name[9] = {};
  bool at_prompt = true;
  bool ipl_done = false;
  int16_t retcode = 0;
  uint16_t verbose = 0;
  bool mask = true;
  uint16_t request_bits = 0;
  bool run_done = false;
  bool plot_resume = false;
  bool event_buffer_full = false;
  int16_t goto_line = 0;
  bool exit_requested = false;  // an exit word was read: every level ends
  int* line_number = nullptr;   // line counter of the innermost activation

  // Token reader.
  int last_kind = T_EOL;
  bool symbol_mode = false;
  int16_t replay_count = 0;
  std::vector<uint16_t> replay_text;  // copy of the definition being replayed
  size_t replay_pos = 0;              // the word last delivered
  int replay_chain = 0;               // replays started one from the other's words
  bool last_from_replay = false;
  // The next character of the input, or of the replay, is one given back: it has been
  // echoed already when it was first read.
  bool input_given_back = false;
  bool replay_given_back = false;
  bool memo_spoiled = false;  // the token being read may not be learned
  bool memo_word = false;     // the token being read is a word
  MemoToken* last_memo = nullptr;  // the learned token the last read came from, if any
  char memo_reference[16] = {};    // the token being read is this variable reference
  int16_t last_word_array = -1;
  int16_t current_rump_array = -1;
  int token_depth = 0;

  char token[kTokenChars + 1] = {};  // the main token buffer

  // Lookup tables built once from the subsystems' lists.
  std::unordered_map<std::string_view, const Command*> commands;
  OpTable ops;

  // Hooks the session installs: the language reaches the folders above it only through them.
  void (*save_full_buffers)(Daq&) = nullptr;          // the idle poll's event-file save
  void (*show_help)(Daq&, const char* topic) = nullptr;  // a help page, as help shows it
  int (*command_loop)(Daq&, Input*, FILE*) = nullptr;    // a script level of the command loop

  bool replaying() const { return replay_count > 1; }
};

// Writes a script argument or a result into a variable slot, cut to 15 characters.
void set_var(ScriptVars& v, int level, int slot, const char* text, int kind);

// Resolves "&n" into buf; false (with its messages written) when n is out of range.
bool numbered_variable(Daq& d, const char* number_text, char* buf, size_t cap, int& kind);
// Resolves "&name"; false when no slot has that name.
bool named_variable(Daq& d, const char* name, char* buf, size_t cap, int& kind);

}  // namespace daq
