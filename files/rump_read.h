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
  // An existing array that is not RUMP-type may be read into ("replace" was given).
  bool may_replace = true;
};

// read_rump_stream's answer for an existing array it may not replace.
inline constexpr int kArrayExists = -2;
// Its answer, writing nothing, for a file whose first record is no identification record:
// not a binary file (the callers read it as a text file instead).
inline constexpr int kNotBinary = -99;

// Reads the open file f (opened from path) into the array called name, creating it when
// there is none. Returns 0; -1 after a failure it has reported; kArrayExists, reported, for
// an existing array that may not be replaced; kNotBinary, writing nothing, when the first
// record is not a valid identification record. f is left open.
//
// The file is read into new storage: an array the read creates enters the table, and an
// existing array takes the channels, header and limits read, only when the whole file has
// been read. A failed read changes nothing in the table.
int read_rump_stream(RumpReadContext& c, const char* name, const char* path, FILE* f);

}  // namespace daq
