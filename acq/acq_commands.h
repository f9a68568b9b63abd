#pragma once
// The command words of the acquisition, gathered by acq_commands().
namespace daq {

struct Daq;

int a_command(Daq& d);
int s_command(Daq& d);
int loadint_command(Daq& d);
int vector_command(Daq& d);
int gate_command(Daq& d);
int rgate_command(Daq& d);

}  // namespace daq
