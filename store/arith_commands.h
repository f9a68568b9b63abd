#pragma once
// The array arithmetic commands: add, sub, dcopy, clear, integrate, prescale.
#include <span>

#include "interp/commands.h"

namespace daq {

std::span<const Command> arith_commands();

}  // namespace daq
