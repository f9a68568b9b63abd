#pragma once
// Where the system's files live on the host. DOS paths of the system map here in one place:
// "c:\daq\sys\" and "c:\daq\help\" are $DAQ_ROOT/sys/ and $DAQ_ROOT/help/ (DAQ_ROOT defaults
// to ~/daq); "data\..." is data/... under the current directory. A part of a path that does
// not exist under its exact name is found ignoring case, as on the DOS PC (see HostPath).
#include <string>
#include <vector>

#include "platform/host_paths.h"

namespace daq {

std::string daq_root();
HostPath system_dir();  // $DAQ_ROOT/sys
HostPath help_dir();    // $DAQ_ROOT/help, or the pages shipped with the program
// A DOS-style path with backslashes (or slashes), as found on the host ("data\dsk0003" ->
// "data/dsk0003", or "DATA/DSK0003" when that is what the disk holds).
HostPath host_path(const std::string& dos_path);

// The folders the script search looks in, in its order: the current directory (""), $RAMD/sys
// and $DAQDIR where they are set, and the system folder.
std::vector<std::string> script_folders();
// Looks for word.daq in the current directory, $RAMD/sys, $DAQDIR and the system folder;
// true with its path and text (read as DOS text) when one opens. A place where the name
// matches two files that differ only in case ends the search, false with clash set.
bool find_script(const std::string& word, std::string& path, std::string& text, HostPath* clash = nullptr);

}  // namespace daq
