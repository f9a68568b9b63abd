#pragma once
// What the program asks of its process at start: descriptors enough for its own files,
// and secrets given in the environment kept out of sight once read.
#include <string>

namespace daq {

// Raises the soft limit of open descriptors to the hard limit (at most kOpenFileReserve), so
// that the files the program writes keep a reserve beside what the web view holds.
constexpr long kOpenFileReserve = 65536;
void raise_open_file_limit();

// The value of the environment variable name ("" when unset), removed from the environment
// (programs started from here do not inherit it) and its bytes overwritten in the copy of the
// environment the process started with, which /proc/PID/environ shows.
std::string take_secret_variable(const char* name);

}  // namespace daq
