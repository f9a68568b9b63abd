#pragma once
// The goniometer position file, $DAQ_ROOT/sys/gonipos.dat: the six positions in steps, then
// the axis and the steps of the last move, as plain text. It carries the positions from one
// run to the next; every move reads it first and writes it after.
#include <string>

namespace daq {

struct Daq;

std::string position_file_path();
// Reads positions, last axis and last steps into the state; when the file cannot be opened,
// is not a whole position file or holds a value beyond its field (the line is named), says
// so and keeps the values in memory.
void read_position_file(Daq& d);
// Writes the state: a new file put in place of the old only when whole (files/safe_file.h).
void write_position_file(Daq& d);

}  // namespace daq
