#pragma once
// RUMP spectrum files (".rbs", for RUMP-type arrays with their header) and compressed files
// (".cdf", for every other array), written and read for the commands of the system.
#include <cstdio>

#include "files/rump_read.h"

namespace daq {

struct Daq;

// Writes array index to f (opened for binary writing by the caller, which has announced the
// save, and which closes f and checks that all of it reached the disk). Returns 0, or 5 when
// some part could not be written (each failed record was reported with "ERROR: Bad write to
// disk file").
int write_rump_file(Daq& d, int index, FILE* f);

// Reads the file at path (or path.rbs, path.cdf, each found as interp/paths.h finds paths)
// into the array called name. Returns 0, -1 after a reported failure, kArrayExists (reported)
// when the array exists, is not RUMP-type and may not be replaced, or kNotBinary without a message
// when no such file opens or it is not a record file.
int read_rump_file(Daq& d, const char* name, const char* path, bool may_replace = true);

}  // namespace daq
