// Feeds arbitrary bytes to the whole command loop, on the simulated demonstration laboratory
// with a manual clock: once as a script ("f", which may call itself) and then as keyboard
// input, so every script operation of the token reader is reached at both levels. The shell
// is a stub; paths cannot leave the scratch folder. Each input gets a fresh system. Past a
// budget of polls Ctrl-C is noted at every poll, so that long waits and loops end.
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "acq/acq.h"
#include "app/daq.h"
#include "fuzz/scratch.h"
#include "goni/goni.h"
#include "session/command_loop.h"
#include "store/array_marks.h"
#include "platform/lab.h"

using namespace daq;

namespace {

class PollBudget : public Poller {
 public:
  explicit PollBudget(Platform& p) : p_(p) { p_.add_poller(this); }
  ~PollBudget() override { p_.remove_poller(this); }
  void poll_now() override {
    if (++polls_ > kPolls) p_.note_interrupt();
  }

 private:
  static constexpr long kPolls = 20000;
  Platform& p_;
  long polls_ = 0;
};

LabSpec demo_lab() {
  LabSpec lab;
  std::string error;
  if (!read_lab_file(std::string(DAQ_SHIPPED_DIR) + "/lab/demo.toml", lab, error)) std::abort();
  return lab;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const LabSpec lab = demo_lab();
  fuzz::clear_scratch();
  std::string text = fuzz::confined_text(data, size);
  std::ofstream("f.daq", std::ios::binary) << text;

  auto d = std::make_unique<Daq>();
  d->platform.console.open_text("f\n" + text);
  d->platform.clock.set_manual();
  d->platform.video.force_headless();
  d->interp.ipl_done = true;
  std::string error;
  if (!acq_use_lab(*d, lab, error) || !goni_start(*d, error)) std::abort();
  PollBudget budget(d->platform);

  command_loop(*d, &d->platform.console, d->console_out());
  if (d->interp.level != 0) std::abort();
  if (d->store.array_count < 0 || d->store.array_count > kMaxArrays) std::abort();
  for (int i = 0; i < d->store.array_count; ++i) {
    const ArrayDescriptor& a = d->store.array_table[i];
    if (a.live() && a.data && (a.length <= 0 || a.length > kMaxArrayLength)) std::abort();
  }
  release_arrays(*d);
  return 0;
}
