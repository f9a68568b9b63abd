#pragma once
// The array commands: define, delete and the other words of the array table
// (define_commands.cpp), and the arithmetic: add, sub, dcopy, clear, integrate, prescale.
#include <span>

#include "lang/commands.h"

namespace daq {

std::span<const Command> array_commands();
std::span<const Command> arith_commands();

}  // namespace daq
