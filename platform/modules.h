#pragma once
// Parts of the program that bring large libraries with them (the window, the web view) are
// modules loaded the first time they are used, so a program that uses neither starts fast
// and small.
#include <string>

namespace daq {

// The entry point symbol of the module file: the file beside the program, else at the path
// the build put it. Nullptr with the reason in why_not (once failed, the same reason again).
void* module_entry(const char* file, const char* build_path, const char* symbol, std::string& why_not);

}  // namespace daq
