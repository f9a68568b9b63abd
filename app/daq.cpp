/*
 * Builds the system's state, brings up the subsystems and ends a session that a signal cuts short.
 * SessionEnd asks the platform for an ending signal whenever it is polled and hands one to
 * end_session, which does not return. The order there matters: last counts are taken and the run
 * stopped before the arrays are written out, and the screen is restored before the report is
 * printed.
 */
#include "app/daq.h"

#include <cstdlib>

#include "acq/acq.h"
#include "files/recovery.h"
#include "files/run_log.h"
#include "goni/goni.h"
#include "session/command_loop.h"
#include "session/prompt.h"
#include "platform/signals.h"
#include "web/web_view.h"

namespace daq {

Daq::Daq() {
  interp.current_output = platform.console.out();
  interp.current_input = &platform.console;
  build_lookup_tables(*this);
  connect_console(*this);
  init_routing(routing);
}

Daq::~Daq() { std::fflush(platform.console.out()); }

SessionEnd::SessionEnd(Daq& d) : daq_(d) { d.platform.add_poller(this); }
SessionEnd::~SessionEnd() { daq_.platform.remove_poller(this); }

void SessionEnd::poll_now() {
  if (int signal = daq_.platform.ending_signal()) end_session(daq_, signal);
}

void end_session(Daq& d, int signal) {
  FILE* out = d.console_out();
  if (d.acq.acquiring) {
    d.acq.poller.poll_now();  // what has arrived is still counted
    intstate(d, 0);
  }
  RecoveryReport report = write_recovery(d);
  d.platform.screen.restore();
  // The message says what was written where, and only that.
  const std::string text = recovery_message(report, signal_name(signal));
  // With standard output gone, the operator still learns where the arrays went.
  FILE* shown = d.platform.console.output_failed() ? stderr : out;
  std::fputs(text.c_str(), shown);
  // ERROR when files are missing or no place took them, with a failure count of 0 shown as 1;
  // otherwise a NOTE.
  if (!report.error.empty()) {
    if (report.unwritten > 0 || report.places.empty())
      std::fprintf(shown, "ERROR(recovery): %d files not written: %s\n", report.failures ? report.failures : 1, report.error.c_str());
    else
      std::fprintf(shown, "NOTE(recovery): not all in the first place tried: %s\n", report.error.c_str());
  }
  append_run_log(d.files.current_disk, text.c_str());
  std::fflush(out);
  d.platform.console.restore();
  close_web_view(d);
  // std::exit does not unwind main, so the Daq held there is not destroyed; hence the restoring
  // and closing by hand above.
  std::exit(128 + signal);
}

bool start_system(Daq& d, std::string& error) {
  if (!acq_start(d, error)) return false;
  if (!goni_start(d, error)) return false;
  return true;
}

}  // namespace daq
