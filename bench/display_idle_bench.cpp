// The display a lab leaves open: what an idle display costs, and what a display costs the
// acquisition on an overloaded laboratory. On the real clock, in the state of a lab (150
// arrays, eight spectra on vectors 0-7, adc8 loaded), each run lasts half a second of wall
// time and ends with Esc as the operator's would.
//
//   BM_IdleDisplay      "plot other0" of an array nothing fills, with a window that costs
//                       nothing (so that only a key can end it): the share of one core it
//                       takes (core_fraction), against
//   BM_IdlePrompt       the same half second waited at a script level (&delay 500): the
//                       program's own idle wait.
//   BM_OverloadedLab    two sources at the laboratory file's limit (5 x 10^7 events/s each)
//                       filling spec0 and spec1, more than the program can take: the events
//                       read per second of wall time while "plot spec0" draws (display:1)
//                       against the same half second with no display (display:0, &delay
//                       500). The poll's work is bounded, so what it cannot take is counted
//                       lost and the figure is the highest rate the program keeps up with.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <memory>
#include <string>

#include "acq/acq.h"
#include "bench/bench_system.h"
#include "display/plot.h"
#include "platform/keys.h"
#include "platform/poller.h"
#include "platform/presenter.h"

namespace daq {
namespace {

using WallClock = std::chrono::steady_clock;
constexpr double kRunSeconds = 0.5;

const char* kOverloadedLab = R"(
seed = 1
fifo_depth = 1024
[[source]]
adc = 0
rate = 50000000.0
background = 0.3
peaks = [ { centroid = 820.0, width = 12.0, weight = 1.0 } ]
[[source]]
adc = 1
rate = 50000000.0
background = 0.3
peaks = [ { centroid = 1460.0, width = 14.0, weight = 1.0 } ]
)";

struct NoWindow : Presenter {
  void pump(Mouse&, PresenterInput&) override {}
  void present(const Graphics&, const TextMirror&) override {}
};

// Esc once the run's wall time is up.
struct EscAfter : Poller {
  Console& console;
  WallClock::time_point until;
  bool sent = false;
  EscAfter(Console& c, double seconds)
      : console(c), until(WallClock::now() + std::chrono::duration_cast<WallClock::duration>(std::chrono::duration<double>(seconds))) {}
  void poll_now() override {
    if (sent || WallClock::now() < until) return;
    sent = true;
    console.push_key(key::Esc);
  }
};

double cpu_seconds() {
  struct timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

std::unique_ptr<Daq> lab_system(const char* lab_text) {
  auto d = std::make_unique<Daq>();
  d->platform.console.open_text({});
  d->interp.ipl_done = true;
  d->platform.video.force_headless();
  std::string error;
  if (lab_text && !acq_use_lab_text(*d, lab_text, error)) std::fprintf(stderr, "laboratory: %s\n", error.c_str());
  std::string lines = bench::define_arrays("spec", 8, 4096) + bench::define_arrays("other", kMaxArrays - 8, 4096);
  for (int v = 0; v < 8; ++v) lines += "vector " + std::to_string(v) + " spec" + std::to_string(v) + "\n";
  bench::run_commands(*d, lines + "loadint adc8\n");
  d->platform.video.attach_presenter(std::make_unique<NoWindow>());
  return d;
}

// Runs one command line for about kRunSeconds of wall time (a display ended by Esc then);
// returns the wall seconds it took.
double run_for_a_while(Daq& d, const std::string& line) {
  EscAfter esc(d.platform.console, kRunSeconds);
  d.platform.add_poller(&esc);
  const auto t = WallClock::now();
  bench::run_commands(d, line + "\n");
  const double wall = std::chrono::duration<double>(WallClock::now() - t).count();
  d.platform.remove_poller(&esc);
  d.platform.console.clear_captured();
  return wall;
}

void core_share(benchmark::State& state, const std::string& line) {
  auto d = lab_system(nullptr);
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double c0 = cpu_seconds();
    const double w = run_for_a_while(*d, line);
    cpu += cpu_seconds() - c0;
    wall += w;
    state.SetIterationTime(w);
  }
  state.counters["core_fraction"] = cpu / wall;
}

void BM_IdleDisplay(benchmark::State& state) { core_share(state, "plot other0"); }
void BM_IdlePrompt(benchmark::State& state) { core_share(state, "&delay 500"); }

void BM_OverloadedLab(benchmark::State& state) {
  auto d = lab_system(kOverloadedLab);
  const std::string line = state.range(0) ? "plot spec0" : "&delay 500";
  double events = 0, wall = 0;
  for (auto _ : state) {
    intstate(*d, 1);  // the end of the commands' input stops the run
    const uint64_t before = d->acq.events_read;
    const double w = run_for_a_while(*d, line);
    events += static_cast<double>(d->acq.events_read - before);
    wall += w;
    state.SetIterationTime(w);
  }
  state.counters["events_per_s"] = events / wall;
  state.SetItemsProcessed(static_cast<int64_t>(events));
}

BENCHMARK(BM_IdleDisplay)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdlePrompt)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverloadedLab)->ArgName("display")->Arg(0)->Arg(1)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace daq
