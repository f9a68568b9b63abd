#pragma once
// Where the system's files live on the host. DOS paths of the system map here in one place:
// "c:\daq\sys\" and "c:\daq\help\" are $DAQ_ROOT/sys/ and $DAQ_ROOT/help/ (DAQ_ROOT defaults
// to ~/daq); "data\..." is data/... under the current directory.
#include <string>

namespace daq {

std::string daq_root();
std::string system_dir();  // $DAQ_ROOT/sys
std::string help_dir();    // $DAQ_ROOT/help, or the pages shipped with the program
// A DOS-style relative path with backslashes, as the host path ("data\dsk0003" ->
// "data/dsk0003").
std::string host_path(const std::string& dos_path);

// Looks for word.daq in the current directory, $RAMD/sys, $DAQDIR and the system folder;
// true with its path and text when one opens.
bool find_script(const std::string& word, std::string& path, std::string& text);

}  // namespace daq
