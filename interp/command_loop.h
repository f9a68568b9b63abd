#pragma once
// The command loop: reads one command word at a time from the keyboard or a script file,
// dispatches it, runs scripts as nested levels, passes unknown words to the shell and turns
// events (end of a preset run, request lines) into command words.
#include <cstdio>
#include <string>

namespace daq {

struct Daq;
class Input;

int command_loop(Daq& d, Input* input, FILE* output);

// One step of background work; called for every character read and from every wait.
void idle_poll(Daq& d);
// "Press enter to continue....", then waits for any key.
void press_enter(Daq& d);
// The system's pauses: they run the idle poll, so a full event buffer is saved during the
// wait and not after it, and they end early on Ctrl-C. idle_wait waits about ms
// milliseconds; console_line waits for a line typed at the console for a command's question
// (false when the input has ended or Ctrl-C came first).
void idle_wait(Daq& d, double ms);
bool console_line(Daq& d, std::string& line);
// The same for a key (scan code x 256 + character): -1 when the input has ended or Ctrl-C
// came first.
int console_key(Daq& d);
// The same within about ms milliseconds: kNoKeyYet when they pass with no key.
inline constexpr int kNoKeyYet = -2;
int console_key_within(Daq& d, double ms);
// Reads the raw rest of the line (at most 131 characters) into the main token buffer.
void read_raw_line(Daq& d);
// Releases the channel storage of every named array, the highest index first.
void release_arrays(Daq& d);
// Builds the interpreter's lookup tables of command words and operation words.
void build_lookup_tables(Daq& d);
// Writes the start-up banner.
void write_banner(Daq& d);

}  // namespace daq
