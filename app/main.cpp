// daq: the laboratory's data-acquisition program.
#include <cstdio>
#include <memory>
#include <string>

#include "app/daq.h"
#include "session/command_loop.h"
#include "store/array_marks.h"
#include "platform/signals.h"
#include "web/web_view.h"

int main() {
  daq::install_signal_handlers();
  auto d = std::make_unique<daq::Daq>();
  std::string error;
  d->platform.console.open_stdin();
  if (!daq::start_system(*d, error)) {
    std::fprintf(stderr, "daq: %s\n", error.c_str());
    return 1;
  }
  daq::TextScreen& s = d->platform.screen;
  s.text_mode(3);
  s.text_background(1);
  s.text_color(15);
  s.text_attr(0x1F);
  s.clear();
  daq::start_web_view(*d, d->console_out());
  daq::write_banner(*d);
  daq::command_loop(*d, &d->platform.console, d->console_out());
  daq::close_web_view(*d);
  daq::release_arrays(*d);
  s.restore();
  // A terminal stopped with Ctrl-S or a slow pipe is waited for, polling, as the session's
  // end signals are.
  d->platform.console.drain_output(-1, true);
  d->platform.console.restore();
  return 0;
}
