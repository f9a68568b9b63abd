#pragma once
// A command word's table row. Each command family lists its words in one table, declared in
// its own header and gathered by the session (session/command_tables.cpp). A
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

}  // namespace daq
