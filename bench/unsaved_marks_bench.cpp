// What marking arrays changed (for the exit question) costs the acquisition.
//
// The handlers mark nothing: a run marks every routed array once when it starts and once
// when it stops. So the event path is the same as without marks, and the whole cost is two
// passes over the 150 vectors per run segment.
//
//   BM_RunSegment: a run as the operator makes it, in a lab's state (150 arrays defined, all
//                  150 vectors routed): intstate(1), one FIFO load of events taken by the adc8
//                  handler through the port bus at the poll, intstate(0). Marks included.
//   BM_Marks:      the two markings of one segment alone.
//   BM_Ratios:     both in turn on the same system, and the share of the segment the marks
//                  take (an upper bound: a real run holds far more than one FIFO load).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "acq/acq.h"
#include "acq/handlers.h"
#include "app/daq.h"
#include "bench/bench_system.h"
#include "platform/lab.h"
#include "platform/sim_lab.h"
#include "store/array_marks.h"

namespace daq {
namespace {

constexpr size_t kBatch = 4096;

// 150 arrays: eight 4096-channel spectra on vectors 0-7, the rest 1024 channels on the other
// vectors; the adc8 handler installed.
std::unique_ptr<Daq> lab_system() {
  auto d = std::make_unique<Daq>();
  d->platform.clock.set_manual();
  LabSpec lab = quiet_lab();
  lab.fifo_depth = kBatch;
  std::string error;
  acq_use_lab(*d, lab, error);
  for (int i = 0; i < kMaxArrays; ++i) {
    ArrayDescriptor& a = d->store.array_table[i];
    const int32_t length = i < 8 ? 4096 : 1024;
    set_array_name(a, ("spec" + std::to_string(i)).c_str());
    allocate_channels(a, length);
    reset_array_settings(a, length);
    d->store.array_count++;
    d->routing.vector_map[i] = static_cast<int16_t>(i);
  }
  install_handler(*d, handler_adc8, "bench\n");
  d->acq.handler_installed = true;
  return d;
}

void run_segment(Daq& d, const std::vector<uint16_t>& words) {
  intstate(d, 1);
  EventCard& card = d.acq.lab->card();
  for (uint16_t w : words) card.push_word(w);
  d.platform.poll_now();
  intstate(d, 0);
  benchmark::ClobberMemory();
}

void marks_of_a_segment(Daq& d, const std::vector<uint16_t>&) {
  mark_routed_changed(d);
  mark_routed_changed(d);
  benchmark::ClobberMemory();
}

void BM_RunSegment(benchmark::State& state) {
  auto d = lab_system();
  const std::vector<uint16_t> words = bench::adc8_event_words(kBatch);
  for (auto _ : state) run_segment(*d, words);
  if (d->acq.events_read != state.iterations() * kBatch) state.SkipWithError("the handler did not take every event");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
}
BENCHMARK(BM_RunSegment);

void BM_Marks(benchmark::State& state) {
  auto d = lab_system();
  const std::vector<uint16_t> words = bench::adc8_event_words(kBatch);
  for (auto _ : state) marks_of_a_segment(*d, words);
}
BENCHMARK(BM_Marks);

void BM_Ratios(benchmark::State& state) {
  auto d = lab_system();
  const std::vector<uint16_t> words = bench::adc8_event_words(kBatch);
  using Clock = std::chrono::steady_clock;
  double seconds[2] = {};
  void (*const runs[2])(Daq&, const std::vector<uint16_t>&) = {run_segment, marks_of_a_segment};
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) {
      const auto start = Clock::now();
      runs[i](*d, words);
      seconds[i] += std::chrono::duration<double>(Clock::now() - start).count();
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["segment_us"] = seconds[0] / n * 1e6;
  state.counters["marks_us"] = seconds[1] / n * 1e6;
  state.counters["marks_share"] = seconds[1] / seconds[0];
  state.counters["marks_as_events"] = seconds[1] / (seconds[0] / kBatch);
}
BENCHMARK(BM_Ratios);

}  // namespace
}  // namespace daq
