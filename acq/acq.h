#pragma once
// What the rest of the system asks of the acquisition.
#include <cstdint>
#include <string>

#include "acq/acq_state.h"

namespace daq {

struct Daq;

void init_routing(Routing& r);
// Brings up the port backend and the simulated laboratory; false with a reason on failure.
bool acq_start(Daq& d, std::string& error);
// intstate: 0 stop, 1 start, 2 loadint (reads its operand). Returns the result code.
int intstate(Daq& d, int mode);
// The request lines of the bus status port, sampled now (bit n = line n active).
uint16_t sample_request_bits(Daq& d);

}  // namespace daq
