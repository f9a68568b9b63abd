#pragma once
// The command loop: reads one command word at a time from the keyboard or a script file,
// dispatches it, runs scripts as nested levels, passes unknown words to the shell and turns
// events (end of a preset run, request lines) into command words.
#include <cstdio>

namespace daq {

struct Daq;
class Input;

int command_loop(Daq& d, Input* input, FILE* output);

// One step of background work; called for every character read and from every wait.
void idle_poll(Daq& d);
// "Press enter to continue....", then waits for any key.
void press_enter(Daq& d);
// Reads the raw rest of the line (at most 131 characters) into the main token buffer.
void read_raw_line(Daq& d);
// Releases the channel storage of every named array, the highest index first.
void release_arrays(Daq& d);
// Builds the interpreter's lookup tables of command words and operation words.
void build_lookup_tables(Daq& d);
// Writes the start-up banner.
void write_banner(Daq& d);

}  // namespace daq
