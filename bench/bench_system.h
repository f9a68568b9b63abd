#pragma once
// The system as a lab has it, for the benchmarks: command lines run through the command loop
// as if typed at the prompt, so the tables hold what a start-up script leaves behind.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/daq.h"
#include "session/command_loop.h"

namespace daq::bench {

// A fresh system on a manual clock that picks up no start-up script.
inline std::unique_ptr<Daq> fresh_system() {
  auto d = std::make_unique<Daq>();
  d->platform.console.open_text({});
  d->platform.clock.set_manual();
  d->interp.ipl_done = true;
  return d;
}

// Runs command lines to the end of their input (which stops any run); the output is dropped.
inline void run_commands(Daq& d, const std::string& lines) {
  d.platform.console.open_text(lines);
  d.interp.exit_requested = false;
  command_loop(d, &d.platform.console, d.console_out());
  std::fflush(d.console_out());
  d.platform.console.clear_captured();
}

// Defines arrays named name0, name1 ... of length channels, up to count of them.
inline std::string define_arrays(const char* name, int count, int channels) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "define " + std::string(name) + std::to_string(i) + " " + std::to_string(channels) + "\n";
  return lines;
}

// One FIFO full of adc8 event words: ADC 0-7 in the top bits, a 12-bit value below, the
// same words every call.
inline std::vector<uint16_t> adc8_event_words(size_t count = 4096) {
  std::mt19937 rng(12345);
  std::vector<uint16_t> words(count);
  for (uint16_t& w : words) w = static_cast<uint16_t>(((rng() % 8) << 12) | (rng() % 4096));
  return words;
}

}  // namespace daq::bench
