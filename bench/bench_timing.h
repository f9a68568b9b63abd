#pragma once
// Timing for the benchmarks that time their own steps (events in a FIFO pushed outside the
// timing, a file written and then its plain copy): the step's seconds and what it handled.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace daq::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// One timed step of a system: its seconds and the events it handled.
struct Step {
  double seconds;
  double events;
};

// Runs the steps as the benchmark's iterations, each timed by its own seconds (manual time).
template <class Run>
void timed(benchmark::State& state, Run run) {
  double events = 0;
  for (auto _ : state) {
    const Step s = run();
    state.SetIterationTime(s.seconds);
    events += s.events;
  }
  state.SetItemsProcessed(static_cast<int64_t>(events));
}

}  // namespace daq::bench
