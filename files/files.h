#pragma once
// What the rest of the system asks of the data files.
namespace daq {

struct Daq;

// The event-file save: writes and empties the event buffers. Returns 0 or a failure number.
int evsave(Daq& d);
// The RUMP parameters command, for the array last named (current_rump_array).
int rump_parameters_command(Daq& d);

}  // namespace daq
