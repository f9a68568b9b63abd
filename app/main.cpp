// daq: the laboratory's data-acquisition program.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/daq.h"
#include "session/command_loop.h"
#include "store/array_marks.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "web/web_view.h"

namespace {

const char kUsage[] = "usage: daq [--help | --version]\n";

const char kHelp[] =
    "The laboratory's data-acquisition program: commands are read from standard input (the\n"
    "terminal, or a file or pipe given to it), \"help\" at its prompt lists them.\n"
    "\n"
    "  --help      this text\n"
    "  --version   the program's version\n"
    "\n"
    "Environment:\n"
    "  DAQ_HW          sim (the simulated laboratory, the default) or ports (the real cards)\n"
    "  DAQ_LAB         the simulated laboratory to load (a TOML file)\n"
    "  DAQ_ROOT        the system folder with sys/ and help/ (default ~/daq)\n"
    "  RAMD, DAQDIR    further places to look for scripts\n"
    "  DAQ_COM1, DAQ_COM2  host serial devices for COM1 and COM2, or sim\n"
    "  DAQ_DISPLAY     window or none: the live display in a window, or headless\n"
    "  DAQ_SNAPSHOT    a file pattern (shot-%03d.png): a PNG of the display at every return of plot\n"
    "  DAQ_HTTP        the web view's address and port (127.0.0.1:8053)\n"
    "  DAQ_HTTP_TOKEN  the token every web request must carry\n"
    "  DAQ_FIXED_TIME  seconds since 1970 to stamp into saved files instead of the clock\n";

}  // namespace

// Returns 0 after a session or an answered option, 1 when the system cannot start and 2 for
// refused arguments. Arguments are dealt with before any state is built, so --help and --version
// need neither the laboratory nor the devices.
int main(int argc, char** argv) {
  // The program takes no arguments; these two answer and end, anything else is refused.
  if (argc > 1) {
    if (argc == 2 && !std::strcmp(argv[1], "--help")) {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (argc == 2 && !std::strcmp(argv[1], "--version")) {
      std::fputs("daq " DAQ_VERSION "\n", stdout);
      return 0;
    }
    // A known option reaches this point only when something follows it, so argv[2] exists and is
    // the argument to name: "daq --help x" complains of 'x', while "daq foo" complains of 'foo'.
    const bool known = !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "--version");
    std::fprintf(stderr, known ? "daq: unexpected argument '%s'\n%sTry 'daq --help' for more.\n"
                               : "daq: unknown option '%s'\n%sTry 'daq --help' for more.\n",
                 argv[known ? 2 : 1], kUsage);
    return 2;
  }
  daq::install_signal_handlers();
  // Descriptors to spare for the program's own files, whatever the web view's clients hold.
  daq::raise_open_file_limit();
  auto d = std::make_unique<daq::Daq>();
  std::string error;
  d->platform.console.open_stdin();
  // The screen's mode and colours are set only after this succeeds, so the failure path has none
  // of them to undo.
  if (!daq::start_system(*d, error)) {
    std::fprintf(stderr, "daq: %s\n", error.c_str());
    return 1;
  }
  daq::TextScreen& s = d->platform.screen;
  s.text_mode(3);
  s.text_background(1);
  s.text_color(15);
  // 0x1F is 1 * 16 + 15, the same background and text colour as the two calls above, in one value.
  s.text_attr(0x1F);
  s.clear();
  daq::start_web_view(*d, d->console_out());
  daq::write_banner(*d);
  daq::command_loop(*d, &d->platform.console, d->console_out());
  // The web view answers from the arrays, so it must be closed before they are released. The Daq
  // itself is destroyed later, when main returns.
  daq::close_web_view(*d);
  daq::release_arrays(*d);
  s.restore();
  // A terminal stopped with Ctrl-S or a slow pipe is waited for, polling, as the session's
  // end signals are.
  d->platform.console.drain_output(-1, true);
  d->platform.console.restore();
  return 0;
}
