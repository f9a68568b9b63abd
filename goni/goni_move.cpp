/*
 * Turns a requested movement into whole motor steps, sends it to the controller on a serial port
 * and keeps the recorded position in step with it. gonimove_command sets the axis and step count
 * in d.goni, while repeat_command and restore_command reuse those of the last move; all three end
 * in goni_move. That checks axis and limits, offers to initialise the ports, and lets send_move
 * wait for idle, send, wait again and record. Positions are kept as step counts, in memory and in
 * the position file, and become degrees or millimetres only for limits and display.
 */
#include "goni/goni_move.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/daq.h"
#include "goni/position_file.h"
#include "goni/serial_layer.h"
#include "lang/waits.h"
#include "platform/keys.h"

namespace daq {

// The row number is the axis number used in goni_position, goni_axis and goni_last_axis, so rows
// must not be reordered. The letters X, Y and Z occur twice: the rotation flag picks the port, and
// only port and letter together name a motor. With these step sizes 400 steps are 1 degree and 800
// steps are 1 mm.
const GoniAxis kGoniAxisTable[6] = {
    {{"u", "U", "tilt"}, 'X', true, 0.0025f, -19, 19},
    {{"v", "V", "azimuth"}, 'Y', true, 0.0025f, -90, 90},
    {{"w", "W", "pan"}, 'Z', true, 0.0025f, -280, 280},
    {{"x", "X", nullptr}, 'X', false, 0.00125f, -24, 24},
    {{"y", "Y", nullptr}, 'Y', false, 0.00125f, -24, 24},
    {{"z", "Z", nullptr}, 'Z', false, 0.00125f, -245, 245},
};

// Matches whole words with case, so "tilt" is found and "Tilt" is not. Unused word slots are null
// and skipped; -1 means no axis.
int axis_of_word(const char* word) {
  for (int axis = 0; axis < kGoniAxes; ++axis)
    for (const char* w : kGoniAxisTable[axis].words)
      if (w && std::strcmp(w, word) == 0) return axis;
  return -1;
}

namespace {

bool is_number(int kind) { return kind == T_INTEGER || kind == T_FLOATING; }
bool valid_axis(int axis) { return axis >= 0 && axis < kGoniAxes; }

// Drops the rest of the command line, so it is not run as further commands, and hands the failure
// number back for the caller to return.
int refuse(Daq& d, int number) {
  skip_to_eol(d);
  return number;
}

// Takes an Esc waiting at the console, leaving every other typed character for whoever
// reads next (at the keyboard level that is the command input).
bool escape_pressed(Daq& d) {
  Console& c = d.platform.console;
  // Nothing is read unless a key is waiting, so this never blocks a poll.
  if (!c.key_waiting()) return false;
  if (!c.buffered()) return c.read_key() == key::Esc;  // a key of the display window
  if (c.get() == 27) return true;
  c.unget();
  return false;
}

enum class PollEnd { kIdle, kEscape, kInterrupted, kTimedOut, kConsoleEnded, kNoPort };

// Waits ms with the idle poll; kIdle when the time has passed, else what ended the wait (the
// operator's Esc, or Ctrl-C).
PollEnd pause_unless_escape(Daq& d, double ms) {
  // The end is a clock time rather than a count of waits, so slow polls do not stretch the pause.
  const double end = d.platform.clock.seconds() + ms / 1000.0;
  for (;;) {
    // Esc and Ctrl-C are tested before the time, so even a pause of 0 ms notices them.
    if (escape_pressed(d)) return PollEnd::kEscape;
    if (d.platform.interrupted()) return PollEnd::kInterrupted;
    double left = (end - d.platform.clock.seconds()) * 1000.0;
    if (left <= 0) return PollEnd::kIdle;
    // Slices of at most 10 ms keep the answer to Esc quick; the last slice is just what is left.
    idle_wait(d, left < 10 ? left : 10);
  }
}

const char* poll_end_text(PollEnd e) {
  static_assert(kStatusPollLimitSeconds == 300, "the message below names the limit");
  switch (e) {
    case PollEnd::kEscape: return "Esc pressed";
    case PollEnd::kInterrupted: return "interrupted";
    case PollEnd::kTimedOut: return "no idle answer within 300 s";
    case PollEnd::kConsoleEnded: return "the console input has ended";
    case PollEnd::kNoPort: return "the port does not answer";
    default: return "";
  }
}

void report_status(Daq& d, int s) {
  FILE* con = d.console_out();
  // Above 15 the status is a set of bits, and each one set gets its own message: 48 (0x30) reports
  // both a drive fault and an emergency stop. Values 1 to 15 mean a move is running and are shown
  // only with debug flag 2.
  if (s > 15) {
    if (s & 0x10) std::fprintf(con, "\ndrive fault error, k response = %d ", s);
    if (s & 0x20) std::fprintf(con, "\nEMERGENCY STOP, k response = %d ", s);
    if (s & 0x40) std::fprintf(con, "\nLIMIT REACHED, k response = %d ", s);
    if (s & 0x80) std::fprintf(con, "\nCOMMUNICATIONS FAULT, k response = %d ", s);
  } else if (s > 0 && d.goni.goni_debug[2]) {
    std::fprintf(con, "\nrunning K response = %d", s);
  }
}

// Asks the controller for its status ("K") every half second until it answers exactly "0".
// Faults are reported and the poll goes on; Esc or the time limit give it up.
PollEnd wait_until_idle(Daq& d, int port) {
  const Goni& g = d.goni;
  // With debug flag 1 the operator types the controller's answers. The port is then not used, and
  // the time limit does not apply, since typing may take long.
  const bool operator_answers = g.goni_debug[1] != 0;
  const double start = d.platform.clock.seconds();
  for (;;) {
    // The pause comes before each question, the first included, so a move just sent has half a
    // second before its status is asked for.
    if (PollEnd paused = pause_unless_escape(d, 500); paused != PollEnd::kIdle) return paused;
    // Cleared on every round, so an answer from the round before cannot be taken for a new one. An
    // empty answer is not "0" and the poll goes on.
    char answer[83] = "";
    int got = 0;
    if (operator_answers) {
      std::fprintf(d.out(), "\nCOM%d putcomstring K", port + 1);
      std::fputs("\nEnter a response to K:", d.console_out());
      std::fflush(d.console_out());
      std::string line;
      if (!console_line(d, line)) return d.platform.interrupted() ? PollEnd::kInterrupted : PollEnd::kConsoleEnded;
      std::snprintf(answer, sizeof answer, "%s", line.c_str());
      got = 1;
    } else {
      // Gives up at once on a port that does not answer, instead of asking until the time limit.
      if (!serial_port_answers(d, port)) return PollEnd::kNoPort;
      putcomstring(d, port, "K\r");
      got = getcomstring(d, port, answer, sizeof answer);
    }
    if (g.goni_debug[2] == 1)
      std::fprintf(d.out(), "\nIn response to K answer2 = %s, i = %d", answer, got);
    // Text without a number becomes 0 here and reports nothing. Idle is therefore tested on the
    // string itself, so that garbled text is not taken for the end of a move.
    report_status(d, std::atoi(answer));
    if (std::strcmp(answer, "0") == 0) return PollEnd::kIdle;
    // Tested after the idle check, so a "0" that arrives late still counts as success.
    if (!operator_answers && d.platform.clock.seconds() - start > kStatusPollLimitSeconds)
      return PollEnd::kTimedOut;
  }
}

// Unless the operator said not to ask again, initialises the controller ports.
void offer_port_initialisation(Daq& d) {
  Goni& g = d.goni;
  // State 2 means do not ask again. It is reached when initcomports returns it or when the
  // operator answers no; in any other state the next move comes through here again.
  if (g.goni_init_state == 2) return;
  if (g.goni_debug[3]) std::fputs("\ncall initcomports", d.out());
  g.goni_init_state = static_cast<uint16_t>(initcomports(d));
  if (g.goni_init_state == 2) return;
  std::fputs("\ndo you want me to ask to initialise the ports again?", d.console_out());
  std::fflush(d.console_out());
  std::string answer;
  // At the end of the console there is nobody to ask again.
  if (!console_line(d, answer) || answer[0] == 'n' || answer[0] == 'N')
    g.goni_init_state = 2;
}

}  // namespace

namespace {

// The checks made before anything is sent: 0 when the move may be made, else the failure
// number (the message written, the line dropped).
int refusal(Daq& d) {
  Goni& g = d.goni;
  FILE* out = d.out();
  // Must stay the first check, because the axis indexes the table and the positions below.
  if (!valid_axis(g.goni_axis)) {
    std::fprintf(out, "\nerror detected in move \n current axis invalid = %d %c/n", g.goni_axis, g.goni_letter);
    return refuse(d, 2);
  }
  const GoniAxis& a = kGoniAxisTable[g.goni_axis];
  g.goni_letter = a.letter;
  if (g.goni_steps == 0) {
    std::fputs("\nmovement of zero steps requested!\n", out);
    return refuse(d, 2);
  }
  // The sum is made in double because position plus steps could overflow 32 bits. For axis u at
  // 7000 steps, 400 more give 18.5 degrees and pass, while 800 more give 19.5 and are refused
  // against the limit of 19. A target equal to a limit is allowed.
  float p = static_cast<float>(static_cast<double>(g.goni_position[g.goni_axis]) + g.goni_steps) * a.step;
  if (p < a.low) {
    std::fprintf(out, "\nmove to position %f less than low limit %f for axis %c \n", p, a.low, a.letter);
    return refuse(d, 2);
  }
  if (p > a.high) {
    std::fprintf(out, "\nmove to position %f greater than high limit %f for axis %c \n", p, a.high, a.letter);
    return refuse(d, 2);
  }
  return 0;
}

// Waits for the controller, sends the move, waits for it to end and records it.
int send_move(Daq& d, int port) {
  Goni& g = d.goni;
  FILE* out = d.out();
  const int axis = g.goni_axis;
  const char letter = kGoniAxisTable[axis].letter;
  const long steps = g.goni_steps;
  char command[24];
  // A tilt of +1 degree becomes "X400$" and a carriage return. The longest count, -2000000000,
  // needs 15 bytes with the terminator, so 24 are enough.
  std::snprintf(command, sizeof command, "%c%ld$\r", letter, steps);
  if (g.goni_debug[4]) {
    std::fprintf(out, "\n port = %d current axis = %c outstring = %ld movement = %ld\n", port, letter, steps, steps);
    std::fprintf(out, "\n sprintf answer = %s \n", command);
  }

  PollEnd before = wait_until_idle(d, port);
  // Nothing has been sent yet, so the position stays as it was and the result is 3, as opposed to
  // 4 for a move given up after sending.
  if (before != PollEnd::kIdle) {
    std::fprintf(out,
                 "\nmove given up (%s): the controller on port %d never reported idle; the move %c%ld$ "
                 "was not sent, the recorded position is unchanged\n",
                 poll_end_text(before), port, letter, steps);
    return 3;
  }
  // With debug flag 1 the command is only printed, yet it is recorded below like a real move.
  if (g.goni_debug[1]) std::fprintf(out, "\nCOM%d putcomstring %s", port + 1, command);
  else putcomstring(d, port, command);
  PollEnd after = wait_until_idle(d, port);

  // From here the controller may be moving, so the steps are counted even when the second wait
  // failed; the message below says how far off the record may then be.
  g.goni_position[axis] += g.goni_steps;
  g.goni_last_axis = static_cast<int16_t>(axis);
  // The file must be written before where_command, which reads it back and would otherwise bring
  // the old position into memory again.
  write_position_file(d);
  if (after != PollEnd::kIdle)
    std::fprintf(out,
                 "\nmove given up (%s): the move %c%ld$ was sent to the controller on port %d and is "
                 "counted in the recorded position, which is off by %ld steps if the controller did "
                 "not complete it\n",
                 poll_end_text(after), letter, steps, port, steps);
  where_command(d);
  return after == PollEnd::kIdle ? 0 : 4;
}

}  // namespace

// Returns 0 when the move ended normally, 2 when it was refused with nothing sent, 3 when given up
// before sending and 4 when given up after.
int goni_move(Daq& d) {
  if (int failed = refusal(d)) return failed;
  // The rest of the command line goes before the operator is asked anything: at the
  // keyboard it is the same input.
  skip_to_eol(d);
  offer_port_initialisation(d);
  const Goni& g = d.goni;
  // Rotations go to the first port and translations to the second. The choice is made after the
  // offer above, so it uses the port numbers as they stand after any initialisation; a negative
  // one means not set.
  const int port = kGoniAxisTable[g.goni_axis].rotation ? g.goni_port1 : g.goni_port2;
  if (port < 0) {
    std::fputs("\nerror detected in move \n controller ports were never set: nothing sent\n", d.out());
    return 2;
  }
  return send_move(d, port);
}

// Accepts an optional axis, an optional "to" or "by", and a number: "gonimove u to 2.5", "gonimove
// by 1" or just "gonimove 1". Without an axis the current one is used, and without "to" the number
// is a relative movement.
int gonimove_command(Daq& d) {
  Goni& g = d.goni;
  FILE* out = d.out();
  char buf[kTokenChars + 1] = "";
  int kind = get_token(d, buf);
  bool to = false;
  if (!is_number(kind)) {
    // Anything but a name becomes an empty word, which matches no axis. A line holding only
    // "gonimove" is therefore refused as an invalid option.
    const char* word = kind == T_NAME ? buf : "";
    if (std::strcmp(word, "to") == 0 || std::strcmp(word, "by") == 0) {
      to = word[0] == 't';
    } else {
      int axis = axis_of_word(word);
      if (axis < 0) {
        std::fprintf(out, "\noption = %s at which_axis = %d is invalid with move try again\n", word, -1);
        return refuse(d, 2);
      }
      // The axis stays selected even if the number after it turns out to be bad.
      g.goni_axis = static_cast<int16_t>(axis);
      g.goni_letter = kGoniAxisTable[axis].letter;
      kind = get_token(d, buf);
      if (kind == T_NAME && (std::strcmp(buf, "to") == 0 || std::strcmp(buf, "by") == 0)) {
        to = buf[0] == 't';
      } else if (!is_number(kind)) {
        std::fprintf(out, "\nerror detected in implied move by with axis given\n floating point or integer number bad, i = %d/n", kind);
        return refuse(d, 2);
      }
    }
    // Only reached without a number when "to" or "by" was read. In the form "u 5" the number is
    // already in buf, and another read would lose it.
    if (!is_number(kind)) {
      kind = get_token(d, buf);
      if (!is_number(kind)) {
        if (to) std::fprintf(out, "\nerror detected in move to\n floating point or integer number missing, i = %d/n", kind);
        else std::fprintf(out, "\nerror detected in move by\n floating point or integer number missing, i = %d\n", kind);
        return refuse(d, 2);
      }
    }
  }
  const double value = token_floating(buf);

  // The recorded position is read afresh, because a "to" movement is worked out from it.
  read_position_file(d);
  // With an invalid axis no steps are computed, and goni_move reports the axis.
  if (valid_axis(g.goni_axis)) {
    const GoniAxis& a = kGoniAxisTable[g.goni_axis];
    float here = static_cast<float>(g.goni_position[g.goni_axis]) * a.step;
    double movement = to ? value - here : value;
    // Rounded to whole steps. With u at 400 steps (1 degree), "to 2.5" is a movement of 1.5
    // degrees or 600 steps, while "by 2.5" is 1000. "by 0.001" is 0.4 of a step, rounds to 0 and
    // is refused as a zero move.
    double steps = std::round(movement / a.step);
    // A movement beyond the 32-bit count is far outside every limit; it is held there.
    if (!(std::fabs(steps) < 2e9)) steps = std::signbit(steps) ? -2e9 : 2e9;
    // 2e9 fits in 32 bits with either sign, so this cast and the negation in restore_command
    // cannot overflow. The negated test above also catches a value that is not a number.
    g.goni_steps = static_cast<int32_t>(steps);
  }
  return goni_move(d);
}

void where_command(Daq& d) {
  const Goni& g = d.goni;
  FILE* out = d.out();
  read_position_file(d);
  std::fputs("\nThis is where we think we are:", out);
  std::fputs("\n   TILT      AZIMUTH   PAN       X         Y         Z     ", out);
  std::fputs("\n", out);
  for (int axis = 0; axis < kGoniAxes; ++axis)
    std::fprintf(out, "%9.4f ", static_cast<float>(g.goni_position[axis]) * kGoniAxisTable[axis].step);
  // Without a valid last axis or a step count there is no last move to describe, and the axis
  // indexes the texts below.
  if (!valid_axis(g.goni_last_axis) || g.goni_steps == 0) return;
  // In axis order like kGoniAxisTable, and each text takes exactly one floating value, since it is
  // used as the format string.
  static const char* const kLastMove[kGoniAxes] = {
      "\nLast move was a TILT of %9.4f degrees",
      "\nLast move was an AZIMUTHAL rotation of %9.4f degrees",
      "\nLast move was a PAN of %9.4f degrees",
      "\nLast move was a translation of X by %9.4f mm",
      "\nLast move was a translation of Y by %9.4f mm",
      "\nLast move was a translation of Z by %9.4f mm",
  };
  std::fprintf(out, kLastMove[g.goni_last_axis],
               static_cast<float>(g.goni_steps) * kGoniAxisTable[g.goni_last_axis].step);
}

// Makes the last movement once more from the present position. The limits are checked again, so
// repeating stops with a refusal at the end of the range.
int repeat_command(Daq& d) {
  d.goni.goni_axis = d.goni.goni_last_axis;
  return goni_move(d);
}

int restore_command(Daq& d) {
  d.goni.goni_axis = d.goni.goni_last_axis;
  // The sign stays changed afterwards, so a second restore makes the original move again: 400
  // steps, then -400, then 400.
  d.goni.goni_steps = -d.goni.goni_steps;
  return goni_move(d);
}

}  // namespace daq
