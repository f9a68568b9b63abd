// Placeholders until the file formats are in.
#include "files/files.h"

#include "app/daq.h"

namespace daq {

int evsave(Daq& d) { return 0; }

int rump_parameters_command(Daq& d) {
  skip_to_eol(d);
  return 0;
}

std::span<const Command> files_commands() { return {}; }

}  // namespace daq
