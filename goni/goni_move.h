#pragma once
// Goniometer moves: the axis table, the gonimove command, the move with its limits and the
// status poll, and the "where", "repeat" and "restore" words of goni mode.
namespace daq {

struct Daq;

struct GoniAxis {
  const char* words[3];  // the words that select it
  char letter;           // sent to its controller
  bool rotation;         // on the rotation controller (goni_port1), else the translation one
  float step;            // units per step
  float low, high;       // limits in units
};
extern const GoniAxis kGoniAxisTable[6];

// The axis a word selects, or -1.
int axis_of_word(const char* word);

// How long the status poll waits for a controller to report idle before it gives up.
inline constexpr double kStatusPollLimitSeconds = 300;

// gonimove [axis] [to | by] number, or gonimove number: 0 once the move was made, 2 on a
// syntax error or a refused move, 3 or 4 when the status poll was given up before or after
// the move was sent.
int gonimove_command(Daq& d);
// Makes the move of goni_steps on goni_axis.
int goni_move(Daq& d);
void where_command(Daq& d);
int repeat_command(Daq& d);
int restore_command(Daq& d);
// Shows the debugging flags and flips the ones the operator names.
int gonidebug_command(Daq& d);

}  // namespace daq
