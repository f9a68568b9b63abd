#include "platform/platform.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>

#include "platform/signals.h"

namespace daq {

Platform::Platform() { screen.set_mirror(&video.text); }

void Platform::take_signals() {
  if (daq::take_interrupt_signal()) interrupted_ = true;
  // The first ending signal is kept; later ones do not replace it.
  if (!ending_signal_) ending_signal_ = daq::ending_signal();
}

void Platform::poll_now() {
  if (polling_) return;
  take_signals();
  polling_ = true;
  console.pump_output();
  for (Poller* p : pollers_) p->poll_now();
  polling_ = false;
  // More output waits than the console keeps: the foreground waits for it here, polling,
  // never in write() (Ctrl-C or an ending signal ends the wait).
  if (!waiting_for_output_ && console.output_over_bound()) {
    waiting_for_output_ = true;
    while (console.output_over_bound() && !interrupted_ && !ending_signal_) {
      console.drain_output(kSliceMs, false);
      poll_now();
    }
    waiting_for_output_ = false;
  }
}

void Platform::add_poller(Poller* p) {
  if (std::find(pollers_.begin(), pollers_.end(), p) == pollers_.end()) pollers_.push_back(p);
}

void Platform::remove_poller(Poller* p) {
  pollers_.erase(std::remove(pollers_.begin(), pollers_.end(), p), pollers_.end());
}

bool Platform::wait_fd(int fd, double timeout_ms) {
  std::fflush(stdout);
  const double end = clock.seconds() + timeout_ms / 1000.0;
  for (;;) {
    poll_now();
    double slice = kSliceMs;
    if (timeout_ms >= 0) {
      double left = (end - clock.seconds()) * 1000.0;
      if (left <= 0 && !clock.manual()) return false;
      slice = std::min(slice, std::max(left, 0.0));
    }
    struct pollfd pfd = {fd, POLLIN, 0};
    // Adding 0.999 rounds a fraction up: 0.3 ms left sleeps 1 ms instead of spinning at 0, while a
    // full 1.0 still gives 1.
    int n = ::poll(&pfd, fd >= 0 ? 1 : 0, clock.manual() ? 0 : static_cast<int>(slice + 0.999));
    if (n > 0) return true;
    if (clock.manual()) {
      // A manual clock only moves when told; a wait advances it by the slice so that waits end.
      clock.advance(slice / 1000.0);
      if (timeout_ms >= 0 && clock.seconds() >= end) return false;
    }
  }
}

void Platform::wait_ms(double ms) {
  if (ms <= 0) {
    poll_now();
    return;
  }
  wait_fd(-1, ms);
}

}  // namespace daq
