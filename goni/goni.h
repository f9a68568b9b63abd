#pragma once
#include <string>

namespace daq {

struct Daq;

// Brings up the serial lines (host devices or simulated instruments).
bool goni_start(Daq& d, std::string& error);

// Points COM1 and COM2 at host devices, or with "sim" (or nothing) at the simulated
// laboratory, whose instruments on "com1" and "com2" are taken from the platform's list.
bool open_com_ports(Daq& d, const std::string& com1, const std::string& com2, std::string& error);

}  // namespace daq
