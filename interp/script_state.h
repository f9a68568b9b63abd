#pragma once
// State of the script language beyond the variables: settings of the arithmetic and string
// operations, the console window model, label positions of the jump.
namespace daq {

struct ScriptState {
  int precision = 6;
};

}  // namespace daq
