#pragma once
// RUMP spectrum files (".rbs", for RUMP-type arrays with their header) and compressed files
// (".cdf", for every other array), written and read for the commands of the system.
#include <cstdio>

namespace daq {

struct Daq;

// Writes array index to f (opened for binary writing by the caller, which has announced the
// save) and closes f. Returns 0, or 5 when some part could not be written (each failed
// record was reported with "ERROR: Bad write to disk file").
int write_rump_file(Daq& d, int index, FILE* f);

// Reads the file at path (or path.rbs, path.cdf) into the array called name. Returns 0, -1
// after a reported failure, or -99 without a message when no such file opens or it is not
// a record file.
int read_rump_file(Daq& d, const char* name, const char* path);

}  // namespace daq
