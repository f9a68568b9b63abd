// The peaks command on det0 of the demonstration laboratory after three seconds of its run
// (its three lines and the coincidences' broad bump, 4096 channels), typed at the prompt of a
// system with 150 arrays defined, against the same GSL fits of the same windows called
// directly: every fit the command makes, its width estimate's and its refits included, with
// the same start values. The ratio is what the search itself costs on top of its fits (the
// filter over its ladder of widths, the choice of candidates and regions, the table).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "acq/acq.h"
#include "bench/bench_system.h"
#include "peaks/peak_search.h"
#include "platform/lab.h"

namespace {

using namespace daq;

struct DemoRun {
  std::unique_ptr<Daq> d = bench::fresh_system();
  int det0 = -1;
  DemoRun() {
    LabSpec lab;
    std::string error;
    if (!read_lab_file(DAQ_BENCH_DIR "/../lab/demo.toml", lab, error) || !acq_use_lab(*d, lab, error))
      std::fprintf(stderr, "laboratory: %s\n", error.c_str());
    std::string lines = "define det0 4096\ndefine det1 1024\n" + bench::define_arrays("other", kMaxArrays - 2, 4096);
    bench::run_commands(*d, lines + "vector 0 det0\nvector 1 det1 1024\nloadint adc8\n");
    intstate(*d, 1);
    for (int k = 0; k < 3000; ++k) {  // three seconds, polled every millisecond
      d->platform.clock.advance(1e-3);
      d->platform.poll_now();
    }
    intstate(*d, 0);
    det0 = find_array(d->store, "det0");
    if (d->store.array_count != kMaxArrays) std::fprintf(stderr, "only %d arrays defined\n", d->store.array_count);
  }
  const ArrayDescriptor& spectrum() const { return d->store.array_table[det0]; }
};

DemoRun& demo() {
  static DemoRun run;
  return run;
}

void BM_PeaksCommand(benchmark::State& state) {
  DemoRun& r = demo();
  for (auto _ : state) bench::run_commands(*r.d, "peaks det0\n");
  state.counters["peaks"] = r.d->store.return1;
}
BENCHMARK(BM_PeaksCommand)->Unit(benchmark::kMillisecond);

void BM_SameFitsCalledDirectly(benchmark::State& state) {
  DemoRun& r = demo();
  const ArrayDescriptor& a = r.spectrum();
  PeakOptions o;
  o.stop = a.length - 1;
  std::vector<FitWindow> windows;
  find_peaks(a.data, a.length, o, &windows);
  for (auto _ : state) {
    for (const FitWindow& w : windows) {
      RegionFit f;
      benchmark::DoNotOptimize(fit_window(a.data, w.from, w.to, w.centroids.data(), w.sigmas.data(),
                                          static_cast<int>(w.centroids.size()), f));
    }
  }
  state.counters["fits"] = static_cast<double>(windows.size());
}
BENCHMARK(BM_SameFitsCalledDirectly)->Unit(benchmark::kMillisecond);

}  // namespace
