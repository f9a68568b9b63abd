#pragma once
// Script lines compiled once. Where a script jumps back, each line it passes again is decoded
// the first time: its operations, their operands classified (a numbered variable's slot, a
// literal with its numbers parsed), the jump's target found once. Later passes run the decoded
// form with the numbers kept beside the variables, instead of reading the line character by
// character and converting between text and numbers at every operation.
//
// The decoded form does exactly what the token reader would, and no more: whatever it cannot
// keep exactly is left to the token reader, from the very place the reader would be at (a
// trace or a replay in progress, a word that names an array, a named variable, a computed
// label, an operand of the wrong kind, any failure with its message, any other operation or a
// command word). Only the reads it skips differ: their idle polls are made once a line.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lang/ops_common.h"

namespace daq {

struct Daq;
class TextInput;
struct CodeLine;

// An operand as the token reader would deliver it: a literal token of the line, or the value
// of a numbered variable at the time the step runs.
struct CodeOperand {
  bool variable = false;
  VarSlot var{};            // the variable
  int kind = 0;             // the literal's token kind
  std::string text;         // the literal's text
  ValueRef literal;         // the literal with its numbers, parsed once
};

// kAddLiteral and kCompareWithLiteral are kInPlace and kCompare in the shapes loops count with:
// a literal added to (or taken from) a variable, a variable compared with a literal.
enum class StepOp : uint8_t {
  kInPlace, kAddLiteral, kCompare, kCompareWithLiteral, kIf, kTextCompare, kGtZero, kGoto, kMove, kList
};

// One operation of a line: "&", its word and operands.
struct CodeStep {
  StepOp op = StepOp::kGoto;
  uint8_t variant = 0;     // which in-place operation, comparison or list
  int delta = 0;           // kAddLiteral: what is added
  uint32_t start = 0;      // offset of its "&": where the token reader takes over if need be
  uint32_t after = 0;      // offset after its last operand
  CodeOperand a, b;        // value and destination, or the two compared
  std::string word;        // &if's operator, &goto's label
  std::vector<CodeOperand> list;  // &type and &cat
  // &goto once its label has been found (the labels of a script text never change), and the
  // decoded line it leads to once looked up.
  bool resolved = false;
  int16_t line_after = 0;
  uint32_t offset_after = 0;
  CodeLine* target = nullptr;
  bool target_known = false;
};

struct CodeLine {
  uint32_t start = 0;      // its offset in the script
  std::vector<CodeStep> steps;
  uint32_t rest = 0;       // after the steps: the next line, or where the token reader goes on
  bool ends = false;       // the steps end the line: the token is T_EOL, reading goes on at rest
  std::vector<std::string> words;  // the words the line's reading looks up in the array table
  // None of the words names an array (a definition would replay, a RUMP array become the
  // current one), as the table was when last checked.
  bool words_free = false;
  // The line that follows it, once looked up (the line after a jump is kept with the jump).
  CodeLine* next = nullptr;
  bool next_known = false;
};

// The decoded lines of the script one level runs.
struct CompiledScript {
  const void* input = nullptr;  // the text they were made from (as the label index)
  const char* text = nullptr;
  size_t size = 0;
  std::vector<int32_t> line_at;  // offset -> 1 + index in lines; 0 not looked at; -1 no form
  std::vector<std::unique_ptr<CodeLine>> lines;  // each keeps its place: operands point into it
  // The array table as the lines' words were checked against it: all are checked again
  // whenever an array has been created or renamed since.
  int16_t table_count = -1;
  uint32_t table_renames = 0;
};

// The next token of a script that rereads its text, run from the decoded lines: a token
// kind, or kTokenReader.
int read_compiled(Daq& d, TextInput& script, char* buf, size_t cap);

// For the command loop, where it reads the token at command position of a script level:
// runs whole lines from their decoded form while nothing else would happen between them (no
// event word can be due, nothing is traced), taking each line's end as the loop would (the
// line counter steps on, or takes the line a jump left). True with the token the loop is to
// handle when a line gives one other than its end; false when the loop is to read on itself.
bool run_compiled_lines(Daq& d, int& line_number, int& kind);

}  // namespace daq
