// The shell of the fuzz targets: nothing is run. Commands and help pages that would start a
// program get status 0, as from a program that did nothing.
#include <cstdio>

#include "platform/platform.h"
#include "platform/shell.h"

namespace daq {

int run_program(Platform& platform, const std::vector<std::string>&) {
  std::fflush(platform.console.out());
  platform.poll_now();
  return 0;
}

int run_shell(Platform& platform, const std::string&) { return run_program(platform, {}); }

}  // namespace daq
