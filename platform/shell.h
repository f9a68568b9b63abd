#pragma once
// The DOS command processor: a command text run by the host shell (/bin/sh -c). The program
// keeps polling while the child runs, so acquisition goes on.
#include <string>
#include <vector>

namespace daq {

class Platform;

// Runs text with /bin/sh -c; returns the child's exit status (-1 if it could not start).
int run_shell(Platform& platform, const std::string& text);
// Runs a program with arguments, no shell in between; returns its exit status.
int run_program(Platform& platform, const std::vector<std::string>& argv);

}  // namespace daq
