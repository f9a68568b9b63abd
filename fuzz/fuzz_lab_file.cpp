// Feeds arbitrary bytes to the laboratory file reader: a refusal always says why; a
// laboratory it accepts builds and runs for a moment of simulated time with the adc8 handler
// taking the events, and counts no more events than it sent.
#include <cstdlib>
#include <memory>
#include <string>

#include "acq/acq.h"
#include "app/daq.h"
#include "fuzz/scratch.h"
#include "session/command_loop.h"
#include "store/array_marks.h"
#include "platform/lab.h"
#include "platform/sim_lab.h"

using namespace daq;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::clear_scratch();
  LabSpec lab;
  std::string error;
  if (!read_lab_text(fuzz::confined_text(data, size), "lab.toml", lab, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  auto d = std::make_unique<Daq>();
  d->platform.console.open_text(
      "define s0 4096\ndefine s1 4096\ndefine s2 4096\ndefine s3 4096\nvector 0 s0\nvector 1 s1\nvector 2 s2\n"
      "vector 3 s3\nloadint adc8\na\n&delay 20\ns\n");
  d->platform.clock.set_manual();
  d->platform.video.force_headless();
  d->interp.ipl_done = true;
  if (!acq_use_lab(*d, lab, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  command_loop(*d, &d->platform.console, d->console_out());
  // Nothing is counted that the laboratory did not send (which ADC a word counts for depends
  // on the card's format, read here by an 8-ADC handler whatever it is).
  uint64_t counted = 0;
  for (int adc = 0; adc < 4; ++adc) {
    const ArrayDescriptor& a = d->store.array_table[adc];
    for (int32_t i = 0; i < a.length; ++i) counted += a.data[i];
  }
  if (counted > d->acq.lab->sent_total()) std::abort();
  release_arrays(*d);
  return 0;
}
