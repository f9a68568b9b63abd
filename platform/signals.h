#pragma once
// Signals from outside. A handler only notes what came; the platform's poll takes the notes
// and the system acts on them there: Ctrl-C (SIGINT) ends the script levels, SIGTERM, SIGHUP
// and SIGQUIT end the session once the arrays in memory are written to a recovery folder.
// SIGPIPE is ignored: a reader that went away shows as a failed write.
namespace daq {

// Installs the handlers. A signal that was ignored when the program started (under nohup,
// as a background job) stays ignored, as the one who started it asked.
void install_signal_handlers();

// Ctrl-C came since the last call (the note is taken).
bool take_interrupt_signal();
// The first signal that ends the session, or 0. It stays noted.
int ending_signal();
// Notes an end as if that signal had come: a failed write to standard output ends the
// session as a hang-up does.
void note_ending_signal(int signal);

// The terminal went away (its reads fail or end). Its closing also sends a hang-up, but the
// read may see the end first: the session then ends as on SIGHUP all the same, unless
// hang-ups are ignored (under nohup), when it is only the end of the input.
void note_terminal_gone();

// "SIGTERM", "SIGHUP" ... for messages.
const char* signal_name(int signal);

}  // namespace daq
