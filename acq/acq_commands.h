#pragma once
// The command words of the acquisition, gathered by acq_commands(), and its script
// operations.
#include <span>

#include "lang/commands.h"
#include "lang/ops.h"

namespace daq {

struct Daq;

std::span<const Command> acq_commands();
std::span<const Command> status_commands();  // status (status.cpp)
// The operations that read the acquisition, the ports and the bus (device_ops.cpp).
std::span<const Op> acq_ops();

int a_command(Daq& d);
int s_command(Daq& d);
int loadint_command(Daq& d);
int vector_command(Daq& d);
int gate_command(Daq& d);
int rgate_command(Daq& d);
// evsort: recorded event files sorted again through the installed handler (evsort.cpp).
int evsort_command(Daq& d);

}  // namespace daq
