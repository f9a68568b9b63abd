#pragma once
// Reading a RUMP or compressed spectrum file into the array table. Kept apart from the rest
// of the system (it needs only the table and two output streams) so that it can be driven
// directly by tests and by the fuzz target.
#include <cstdio>

namespace daq {

struct Store;

struct RumpReadContext {
  Store& store;
  FILE* out;      // messages of the reader (current_output)
  FILE* console;  // the standard output: version line, comments
  bool keyboard;  // the command came from the keyboard (level 0)
};

// Reads the open file f (opened from path) into the array called name, creating it when
// there is none. Returns 0; -1 after a failure it has reported; -99, writing nothing, when
// the first record is not a valid identification record. f is left open.
//
// An array the read creates enters the table only when the whole file has been read, so a
// failed read never leaves a half-made entry behind. An existing array keeps what was read
// into it before the failure, and its length always matches its channel block.
int read_rump_stream(RumpReadContext& c, const char* name, const char* path, FILE* f);

}  // namespace daq
