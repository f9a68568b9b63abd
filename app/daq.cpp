#include "app/daq.h"

#include "acq/acq.h"
#include "goni/goni.h"
#include "interp/command_loop.h"
#include "interp/prompt.h"

namespace daq {

Daq::Daq() {
  interp.current_output = platform.console.out();
  interp.current_input = &platform.console;
  build_lookup_tables(*this);
  connect_console(*this);
  init_routing(routing);
}

Daq::~Daq() { std::fflush(platform.console.out()); }

bool start_system(Daq& d, std::string& error) {
  if (!acq_start(d, error)) return false;
  if (!goni_start(d, error)) return false;
  return true;
}

}  // namespace daq
