#pragma once
// The command table: one table of command words, gathered from the subsystems' own lists. A
// handler reads its operands with get_token, writes to current_output, ends its line with
// skip_to_eol and returns 0 or a failure number.
#include <cstddef>
#include <span>

namespace daq {

struct Daq;

using CommandFn = int (*)(Daq&);

struct Command {
  const char* word;
  CommandFn fn;
  bool kept;               // the result is stored in retcode
  bool idle_only = false;  // only while no acquisition runs (otherwise the word falls through)
};

// Each subsystem lists its words in its own file.
std::span<const Command> interp_commands();
std::span<const Command> store_commands();
std::span<const Command> acq_commands();
std::span<const Command> files_commands();
std::span<const Command> display_commands();
std::span<const Command> goni_commands();
// The prompt's views of a run: status (acq/status.cpp) and tplot (display/tplot.cpp).
std::span<const Command> status_commands();
std::span<const Command> tplot_commands();

}  // namespace daq
