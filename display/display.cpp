/*
 * Answers display_commands with an empty span: no commands are listed.
 */
#include "app/daq.h"

namespace daq {

std::span<const Command> display_commands() { return {}; }

}  // namespace daq
