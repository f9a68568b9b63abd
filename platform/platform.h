#pragma once
// The platform layer: everything that stands in for the PC's services and the laboratory
// cards. One Platform belongs to one Daq.
//
// Interrupts and device activity are delivered cooperatively at poll points: poll() is called
// for every character the token reader reads and from every wait. Its fast path is one counter
// decrement; every so many calls (and on every wait) poll_now() lets each registered Poller
// bring its device up to the present and deliver what is due (the event interrupt, serial
// characters, the display window).
#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/poller.h"
#include "platform/screen.h"
#include "platform/serial_peer.h"
#include "platform/video.h"

namespace daq {

class Platform {
 public:
  Platform();

  Clock clock;
  Console console{*this};
  TextScreen screen{console};
  Video video{*this};
  // Serial instruments the laboratory declares, for whichever line they are on.
  std::vector<SerialInstrumentSpec> serial_instruments;

  // Nearly free: called for every character the token reader reads.
  void poll() {
    if (--poll_countdown_ > 0) return;
    poll_countdown_ = kPollEvery;
    poll_now();
  }
  // Runs every poller once (re-entrant calls are ignored: a poller that waits must not
  // recurse into itself).
  void poll_now();

  // The one wait of the program: waits about ms milliseconds, polling throughout.
  void wait_ms(double ms);
  // Waits until fd is readable or timeout_ms has passed (negative: no limit), polling
  // throughout. Returns true when readable.
  bool wait_fd(int fd, double timeout_ms);

  void add_poller(Poller* p);
  void remove_poller(Poller* p);

  // Signals, taken from the handlers' notes at every poll (platform/signals.h). Ctrl-C stays
  // noted until the command loop has ended what was running; the system's own waits end early
  // while it is noted.
  bool interrupted() const { return interrupted_; }
  void note_interrupt() { interrupted_ = true; }
  void clear_interrupt() { interrupted_ = false; }
  // SIGTERM, SIGHUP or SIGQUIT (or a failed write to standard output): the poller the system
  // registers for it ends the session at this poll. 0 while none came.
  int ending_signal() const { return ending_signal_; }
  // Takes the handlers' notes now; every poll does.
  void take_signals();

  // How long one slice of a wait sleeps before polling again.
  static constexpr double kSliceMs = 1.0;

  // How long a FIFO or device the operator names may stay silent (no peer at the open, no
  // byte taken or given) before the command gives up on it (platform/peer_file.h).
  static constexpr double kPeerSilenceMs = 5000.0;
  double peer_silence_ms = kPeerSilenceMs;

 private:
  static constexpr int kPollEvery = 64;
  int poll_countdown_ = kPollEvery;
  bool polling_ = false;
  bool waiting_for_output_ = false;
  bool interrupted_ = false;
  int ending_signal_ = 0;
  std::vector<Poller*> pollers_;
};

}  // namespace daq
