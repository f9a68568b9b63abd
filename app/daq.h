#pragma once
// One running system. All state lives here, one struct per subsystem plus the platform, so a
// test makes a fresh system in one line and inspects its tables.
#include <cstdio>
#include <string>

#include "acq/acq_state.h"
#include "display/display_state.h"
#include "files/files_state.h"
#include "goni/goni_state.h"
#include "lang/interp_state.h"
#include "lang/script_state.h"
#include "peaks/peaks_state.h"
#include "platform/platform.h"
#include "store/array_table.h"
#include "web/web_state.h"

namespace daq {

struct Daq;

// Ends the session at the poll after SIGTERM, SIGHUP or SIGQUIT (or a failed write to
// standard output, taken as SIGHUP).
class SessionEnd : public Poller {
 public:
  explicit SessionEnd(Daq& d);
  ~SessionEnd() override;  // leaves the platform's list
  SessionEnd(const SessionEnd&) = delete;
  SessionEnd& operator=(const SessionEnd&) = delete;
  void poll_now() override;

 private:
  Daq& daq_;
};

struct Daq {
  Daq();
  ~Daq();
  Daq(const Daq&) = delete;
  Daq& operator=(const Daq&) = delete;

  Platform platform;
  Interp interp;
  ScriptVars vars;
  ScriptState script;
  Store store;
  Routing routing;
  Acq acq;
  Files files;
  Display display;
  Goni goni;
  Peaks peaks;  // the last peaks command's figures
  SessionEnd session_end{*this};
  Web web;  // last: its server stops before anything it answers from goes

  // current_output: where commands write their messages.
  FILE* out() const { return interp.current_output; }
  // The standard output stream (the console's).
  FILE* console_out() const { return platform.console.out(); }
};

// Brings the subsystems up (laboratory, devices, environment). False with a message in error
// when the system cannot run (for instance ports asked for without the privilege).
bool start_system(Daq& d, std::string& error);

// The end of a session ended from outside: the run is stopped, every array that holds counts
// is written to the recovery folder (files/recovery.h), the terminal gets its own modes and
// colours back and the history is saved; the program ends with status 128 + signal.
[[noreturn]] void end_session(Daq& d, int signal);

}  // namespace daq
