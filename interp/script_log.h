#pragma once
// The run log entry of the script operation &log: one text appended to
// "data/dsk%04d/daq.log" of the current disk, the file opened and closed for the entry.
#include <string>

namespace daq {

struct Daq;

// The log's path for the current disk.
std::string run_log_path(const Daq& d);
// Appends entry; false with the system error number when the file cannot be opened (the
// folder is never created: a missing disk folder is the operator's to make).
bool append_script_log_entry(const Daq& d, const std::string& entry, int& error);

}  // namespace daq
