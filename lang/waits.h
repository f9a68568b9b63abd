#pragma once
// The system's waits: every pause of a command, a script or the display runs the idle poll,
// so the event path goes on while the foreground waits, and each ends early on Ctrl-C.
#include <string>

namespace daq {

struct Daq;

// One step of background work; called for every character read and from every wait. A full
// event buffer is saved through the hook the session installs (Interp::save_full_buffers).
void idle_poll(Daq& d);
// "Press enter to continue....", then waits for any key.
void press_enter(Daq& d);
// Waits about ms milliseconds.
void idle_wait(Daq& d, double ms);
// Waits for a line typed at the console for a command's question (false when the input has
// ended or Ctrl-C came first).
bool console_line(Daq& d, std::string& line);
// The same for a key (scan code x 256 + character): -1 when the input has ended or Ctrl-C
// came first.
int console_key(Daq& d);
// The same within about ms milliseconds: kNoKeyYet when they pass with no key.
inline constexpr int kNoKeyYet = -2;
int console_key_within(Daq& d, double ms);
// Reads the raw rest of the line (at most 131 characters) into the main token buffer.
void read_raw_line(Daq& d);

}  // namespace daq
