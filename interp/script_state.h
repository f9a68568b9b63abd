#pragma once
// State of the script language beyond the variables: settings of the arithmetic and string
// operations and the label positions of the jump.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "interp/interp_state.h"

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
  // script (forget_labels); the text's address and size guard against any other change.
  const void* input = nullptr;
  const char* text = nullptr;
  size_t size = 0;
  std::vector<LabelLine> labels;
  int16_t line_at_end = 1;  // the line number a scan that finds nothing leaves
  bool valid = false;
  int scans = 0;  // full scans made for this level so far
};

struct ScriptState {
  int precision = 4;  // significant digits of floating-point results, 1 to 8
  LabelIndex label_index[kVarLevels];  // one per level: the script that level runs
};

// A level starts a new script: the label positions of the one before no longer hold.
inline void forget_labels(ScriptState& s, int level) {
  if (level >= 0 && level < kVarLevels) s.label_index[level].valid = false;
}

}  // namespace daq
