#pragma once
// State of the script language beyond the variables: settings of the arithmetic and string
// operations, the label positions of the jump and the decoded lines of each level's script.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "lang/compiled_lines.h"
#include "lang/interp_state.h"

namespace daq {

// One label line as the label scan meets it: the candidate text it compares (a symbol token
// leaves the previous candidate in place), the line number the scan leaves after a match, and
// where reading goes on.
struct LabelLine {
  std::string candidate;
  int16_t line_after;
  size_t offset_after;
};

// Every label line of one script text in file order, found by one full scan. A jump takes
// the first line whose candidate equals its label, exactly as a scan from the start would.
struct LabelIndex {
  // The script text the index was made from. A level forgets its index when it starts a new
  // script (forget_script); the text's address and size guard against any other change.
  const void* input = nullptr;
  const char* text = nullptr;
  size_t size = 0;
  std::vector<LabelLine> labels;
  std::unordered_map<std::string, size_t> first;  // candidate -> its first line in labels
  int16_t line_at_end = 1;  // the line number a scan that finds nothing leaves
  bool valid = false;
  int scans = 0;  // full scans made for this level so far

  const LabelLine* find(const char* label) const {
    auto it = first.find(label);
    return it == first.end() ? nullptr : &labels[it->second];
  }
};

struct ScriptState {
  int precision = 4;  // significant digits of floating-point results, 1 to 8
  LabelIndex label_index[kVarLevels];  // one per level: the script that level runs
  CompiledScript compiled[kVarLevels];  // likewise
  bool compile_lines = true;  // off: every line is read by the token reader
  uint64_t decoded_lines_run = 0;  // lines run from their decoded form so far
};

// A level starts a new script: the label positions and decoded lines of the one before no
// longer hold.
inline void forget_script(ScriptState& s, int level) {
  if (level < 0 || level >= kVarLevels) return;
  s.label_index[level].valid = false;
  s.compiled[level] = CompiledScript{};
}

}  // namespace daq
