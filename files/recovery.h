#pragma once
// The recovery folder. When the session is ended from outside (SIGTERM, SIGHUP, SIGQUIT, or
// standard output failing), every array that holds a count is written to
// data/recovery-<date>-<time>/ before the program ends: a RUMP file (NAME.rbs) for a RUMP-type
// array, a compressed file (NAME.cdf) for every other, so that `get NAME path` reads each one
// back; an event buffer also goes out as an event file (NAME.<type>). Stored text definitions
// are not written. index.txt holds one line per array: file name, array name, type, length,
// total counts, and for an event buffer its event file.
#include <string>

namespace daq {

struct Daq;

struct RecoveryReport {
  std::string folder;  // empty when nothing was written
  int arrays = 0;      // arrays written
  int failures = 0;    // files that could not be written whole
  std::string error;   // the first failure: the path and the system's reason
};

// Writes the folder; never replaces anything (a folder of the same second gets "-2" ...).
RecoveryReport write_recovery(Daq& d);

// The name a file of the array gets in the folder: the array name with every character that
// is not a letter, digit, '-', '_', '+' or '.' replaced by '_' (no leading '.'), made unique
// among names (ignoring case) already used.
std::string recovery_file_name(const char* array_name, const std::string& used_names);

}  // namespace daq
