// The system's waits and the idle poll they share.
#include "lang/waits.h"

#include <cstdio>

#include "app/daq.h"
#include "lang/token.h"

namespace daq {

void idle_poll(Daq& d) {
  d.platform.poll();
  Interp& r = d.interp;
  if (!r.event_buffer_full) return;
  // Cleared before the hook runs, so an idle_poll made during the save does not start it again,
  // and a buffer that fills meanwhile can set the flag anew.
  r.event_buffer_full = false;
  if (r.save_full_buffers) r.save_full_buffers(d);
}

void press_enter(Daq& d) {
  std::fputs("\nPress enter to continue....", d.console_out());
  console_key(d);
}

// A negative time means no limit.
int console_key(Daq& d) { return console_key_within(d, -1); }

int console_key_within(Daq& d, double ms) {
  Console& c = d.platform.console;
  Clock& clock = d.platform.clock;
  std::fflush(d.console_out());
  const double until = clock.seconds() + ms / 1000.0;
  // A key already waiting wins over end of input, Ctrl-C and the time limit. With ms 0 and no key,
  // one poll is made before kNoKeyYet.
  while (!c.key_waiting()) {
    if (c.at_end()) return -1;
    idle_poll(d);
    if (d.platform.interrupted()) return -1;
    if (ms >= 0 && clock.seconds() >= until) return kNoKeyYet;
    c.wait_input(10);
  }
  return c.read_key();
}

void idle_wait(Daq& d, double ms) {
  Platform& p = d.platform;
  if (ms <= 0) {
    p.wait_ms(0);
    idle_poll(d);
    return;
  }
  const double end = p.clock.seconds() + ms / 1000.0;
  for (;;) {
    idle_poll(d);
    if (p.interrupted()) return;
    const double left = (end - p.clock.seconds()) * 1000.0;
    if (left <= 0) return;
    // Slices of at most 10 ms keep the poll running: 25 ms is waited as about 10, 10 and 5.
    p.wait_ms(left < 10 ? left : 10);
  }
}

bool console_line(Daq& d, std::string& line) {
  Console& c = d.platform.console;
  std::fflush(d.console_out());
  while (!c.line_waiting()) {
    idle_poll(d);
    if (d.platform.interrupted()) return false;
    c.wait_input(10);
  }
  // Catches a Ctrl-C when a line was already waiting and the loop never ran.
  if (d.platform.interrupted()) return false;
  return c.read_line(line);
}

void read_raw_line(Daq& d) {
  Interp& r = d.interp;
  size_t n = 0;
  // Leaves room for the terminator. A newline is consumed but not stored; what exceeds the buffer
  // stays unread.
  while (n < kTokenChars - 1) {
    int c = read_raw_char(d);
    if (c < 0 || c == '\n') break;
    r.token[n++] = static_cast<char>(c);
  }
  r.token[n] = '\0';
}

}  // namespace daq
