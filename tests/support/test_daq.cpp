#include "support/test_daq.h"

#include <cstdio>

#include "session/command_loop.h"

namespace daq::test {

TestDaq::TestDaq(std::string input) {
  d.platform.console.open_text(std::move(input));
  d.platform.clock.set_manual();
  d.interp.ipl_done = true;  // tests do not pick up a start-up script from the directory
  d.platform.video.force_headless();  // nor open a window where there is a display
}

std::string TestDaq::run() {
  d.interp.exit_requested = false;
  command_loop(d, &d.platform.console, d.console_out());
  std::fflush(d.console_out());
  return output();
}

std::string TestDaq::run(std::string input) {
  d.platform.console.open_text(std::move(input));
  return run();
}

std::string tokens_of(const std::string& text) {
  TestDaq t(text);
  std::string out;
  char buf[kTokenChars + 1];
  for (;;) {
    int kind = get_token(t.d, buf);
    out += std::to_string(kind);
    if (kind == T_NAME || kind == T_INTEGER || kind == T_FLOATING) out += std::string(":") + buf;
    if (kind == T_EOF) break;
    out += " ";
  }
  return out;
}

}  // namespace daq::test
