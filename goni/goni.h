#pragma once
#include <span>
#include <string>

#include "lang/commands.h"
#include "lang/ops.h"

namespace daq {

struct Daq;

std::span<const Command> goni_commands();
std::span<const Op> serial_ops();  // the serial lines' operations (serial_ops.cpp)

// Brings up the serial lines (host devices or simulated instruments).
bool goni_start(Daq& d, std::string& error);

// Points COM1 and COM2 at host devices, or with "sim" (or nothing) at the simulated
// laboratory, whose instruments on "com1" and "com2" are taken from the platform's list.
bool open_com_ports(Daq& d, const std::string& com1, const std::string& com2, std::string& error);

}  // namespace daq
