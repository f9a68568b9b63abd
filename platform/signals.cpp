#include "platform/signals.h"

#include <signal.h>

namespace daq {

namespace {

// The notes are the one piece of state outside the system object: a handler can reach
// nothing else. Written by the handlers, read and cleared at the poll.
volatile sig_atomic_t g_interrupts = 0;
volatile sig_atomic_t g_ending = 0;

void on_interrupt(int) { g_interrupts = 1; }

void on_ending(int signal) {
  if (g_ending == 0) g_ending = signal;
}

void catch_signal(int signal, void (*handler)(int), bool keep_ignored) {
  struct sigaction old {};
  if (keep_ignored && sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a write blocked on a stalled terminal or pipe returns, so the poll that
  // acts on the signal is reached.
  sa.sa_flags = 0;
  sigaction(signal, &sa, nullptr);
}

}  // namespace

void install_signal_handlers() {
  catch_signal(SIGINT, on_interrupt, true);
  catch_signal(SIGHUP, on_ending, true);
  catch_signal(SIGQUIT, on_ending, true);
  catch_signal(SIGTERM, on_ending, false);
  signal(SIGPIPE, SIG_IGN);
}

bool take_interrupt_signal() {
  if (!g_interrupts) return false;
  g_interrupts = 0;
  return true;
}

int ending_signal() { return g_ending; }

void note_ending_signal(int signal) { on_ending(signal); }

void note_terminal_gone() {
  struct sigaction now {};
  if (sigaction(SIGHUP, nullptr, &now) == 0 && now.sa_handler == on_ending) on_ending(SIGHUP);
}

const char* signal_name(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    case SIGTERM: return "SIGTERM";
    case SIGPIPE: return "SIGPIPE";
    default: return "signal";
  }
}

}  // namespace daq
