#pragma once
// The recovery folder. When the session is ended from outside (SIGTERM, SIGHUP, SIGQUIT, or
// standard output failing), every array that holds a count is written to
// data/recovery-<date>-<time>/ before the program ends: a RUMP file (NAME.rbs) for a RUMP-type
// array, a compressed file (NAME.cdf) for every other, so that `get NAME path` reads each one
// back; an event buffer also goes out as an event file (NAME.<type>). Stored text definitions
// are not written. index.txt holds one line per array: file name, array name, type, length,
// total counts, and for an event buffer its event file.
//
// Where data/ cannot take the files (a full disk, a folder not writable), the arrays not
// written there go to $HOME/daq-recovery-<date>-<time>/, and those that fail there too to
// /tmp/daq-recovery-<date>-<time>/; each folder that holds an array has its own index.txt.
#include <string>
#include <vector>

namespace daq {

struct Daq;

// One folder the arrays went to.
struct RecoveryPlace {
  std::string folder;
  int arrays = 0;       // arrays written whole there
  bool listed = false;  // its index.txt was written
};

struct RecoveryReport {
  std::string folder;  // the first folder that holds an array; empty when none was written
  int arrays = 0;      // arrays written, in all folders
  int failures = 0;    // files that could not be written whole (in any folder tried)
  int unwritten = 0;   // arrays with counts written nowhere
  std::string error;   // the first failure: the path and the system's reason
  std::vector<RecoveryPlace> places;
};

// Writes the folder (and the next places when it cannot take everything); never replaces
// anything (a folder of the same second gets "-2" ...).
RecoveryReport write_recovery(Daq& d);

// The end of session's message ("SIGTERM: the session ends; 3 arrays are written to ..."),
// saying exactly what was written where; the error line follows when something failed.
std::string recovery_message(const RecoveryReport& r, const char* signal_name);

// The name a file of the array gets in the folder: the array name with every character that
// is not a letter, digit, '-', '_', '+' or '.' replaced by '_' (no leading '.'), made unique
// among names (ignoring case) already used.
std::string recovery_file_name(const char* array_name, const std::string& used_names);

}  // namespace daq
