// A laboratory that sends more than the program takes: six sources at the laboratory file's
// limit of 5x10^7 events a second, 150 arrays defined, adc8 loaded and the run going.
//
//   BM_OverloadedPoll    one poll of the host clock's system after a millisecond's wait, as
//                        the waits poll, once the run has gone on for ten: timed is the poll,
//                        set against its baseline, the time since the previous poll began,
//                        which the poll brings the laboratory up to.
//                        Counters: the poll's shortest, median and longest duration, the
//                        longest poll as a share of the time it simulates (below 1: the
//                        program keeps up with time, losing what the FIFO could not take).
//   BM_Generation/N      the laboratory alone with N sources at the limit sharing a deep FIFO
//                        (emptied outside the timing): words put into the FIFO per second.
//                        Several sources share the work in blocks as one does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "acq/acq.h"
#include "bench/bench_system.h"
#include "bench/bench_timing.h"
#include "platform/lab.h"
#include "platform/sim_lab.h"

namespace daq {
namespace {

using bench::Clock;
using bench::seconds_since;

std::string six_at_the_limit(int sources, int fifo_depth) {
  std::string lab = "seed = 4\nfifo_depth = " + std::to_string(fifo_depth) + "\n";
  for (int i = 0; i < sources; ++i)
    lab += "[[source]]\nadc = " + std::to_string(i) + "\nrate = 5e7\nbackground = 0.3\npeaks = [ { centroid = " +
           std::to_string(400 + 500 * i) + ", width = 15 } ]\n";
  return lab;
}

LabSpec lab_of(const std::string& text) {
  LabSpec lab;
  std::string error;
  if (!read_lab_text(text, "bench", lab, error)) std::fprintf(stderr, "%s\n", error.c_str());
  return lab;
}

void BM_OverloadedPoll(benchmark::State& state) {
  // The host clock, as a lab runs: the poll brings the laboratory up to the real time.
  auto d = std::make_unique<Daq>();
  d->platform.console.open_text({});
  d->interp.ipl_done = true;
  std::string error;
  if (!acq_use_lab(*d, lab_of(six_at_the_limit(6, 4096)), error)) std::fprintf(stderr, "%s\n", error.c_str());
  std::string lines = bench::define_arrays("spec", 8, 4096) + bench::define_arrays("other", kMaxArrays - 8, 4096);
  for (int v = 0; v < 8; ++v) lines += "vector " + std::to_string(v) + " spec" + std::to_string(v) + "\n";
  bench::run_commands(*d, lines + "loadint adc8\n");
  intstate(*d, 1);
  // Warm: the run has gone on for a few polls. The time a poll brings the laboratory up to
  // runs from the moment the previous one began.
  double previous = 0;
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    previous = d->platform.clock.seconds();
    d->platform.poll_now();
  }
  std::vector<double> polls, shares;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double now = d->platform.clock.seconds();
    const auto t = Clock::now();
    d->platform.poll_now();
    const double took = seconds_since(t);
    state.SetIterationTime(took);
    polls.push_back(took);
    shares.push_back(took / (now - previous));
    previous = now;
  }
  intstate(*d, 0);
  std::sort(polls.begin(), polls.end());
  state.counters["poll_min_ms"] = polls.front() * 1e3;
  state.counters["poll_median_ms"] = polls[polls.size() / 2] * 1e3;
  state.counters["poll_max_ms"] = polls.back() * 1e3;
  state.counters["longest_share_of_simulated"] = *std::max_element(shares.begin(), shares.end());
}
BENCHMARK(BM_OverloadedPoll)->UseManualTime()->Iterations(2000);

void BM_Generation(benchmark::State& state) {
  const int sources = static_cast<int>(state.range(0));
  constexpr int kDepth = 1 << 18;
  daq::Clock clock;
  clock.set_manual();
  SimLab lab(clock);
  std::string error;
  if (!lab.build(lab_of(six_at_the_limit(sources, kDepth)), error)) std::fprintf(stderr, "%s\n", error.c_str());
  lab.run_started();
  double now = 0;
  lab.advance(now, true, false);
  // A span that fills about three quarters of the FIFO.
  const double span = 0.75 * kDepth / (5e7 * sources);
  double words = 0;
  for (auto _ : state) {
    lab.card().clear();
    const uint64_t before = lab.sent_total();
    now += span;
    const auto t = Clock::now();
    lab.advance(now, true, true);
    state.SetIterationTime(seconds_since(t));
    words += static_cast<double>(lab.sent_total() - before);
  }
  state.SetItemsProcessed(static_cast<int64_t>(words));
}
BENCHMARK(BM_Generation)->Arg(1)->Arg(2)->Arg(6)->UseManualTime();

}  // namespace
}  // namespace daq
