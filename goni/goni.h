#pragma once
#include <string>

namespace daq {

struct Daq;

// Brings up the serial lines (host devices or simulated instruments).
bool goni_start(Daq& d, std::string& error);

}  // namespace daq
