// Events per second through the acquisition's event path, against a bare loop.
//
//   BM_WholePath:        words pushed into the simulated FIFO, then the adc8 handler reading
//                        them through the port bus and counting them with histogram_value.
//   BM_HandlerFromMemory: the adc8 logic on the same words already in memory (no ports),
//                        its routes resolved once per batch as the handler does per interrupt.
//   BM_BareLoop:         the baseline: the same channels incremented from the same values.
//
// BM_Ratios runs the three in turn on the same words and reports their rates (events per
// second) and how many times slower than the bare loop the whole path and the handler are.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "acq/acq.h"
#include "acq/handlers.h"
#include "acq/primitives.h"
#include "app/daq.h"
#include "interp/command_loop.h"
#include "platform/lab.h"
#include "platform/sim_lab.h"

namespace daq {
namespace {

constexpr size_t kBatch = 4096;  // one FIFO full per interrupt

std::vector<uint16_t> event_words() {
  std::mt19937 rng(12345);
  std::vector<uint16_t> words(kBatch);
  for (uint16_t& w : words) w = static_cast<uint16_t>(((rng() % 8) << 12) | (rng() % 4096));
  return words;
}

// A system with eight spectra routed to vectors 0-7 and the adc8 handler running.
std::unique_ptr<Daq> running_system() {
  auto d = std::make_unique<Daq>();
  d->platform.clock.set_manual();
  LabSpec lab = quiet_lab();
  lab.fifo_depth = kBatch;
  std::string error;
  acq_use_lab(*d, lab, error);
  for (int v = 0; v < 8; ++v) {
    ArrayDescriptor& a = d->store.array_table[v];
    set_array_name(a, ("spec" + std::to_string(v)).c_str());
    allocate_channels(a, 4096);
    reset_array_settings(a, 4096);
    d->store.array_count++;
    d->routing.vector_map[v] = static_cast<int16_t>(v);
  }
  install_handler(*d, handler_adc8, "bench\n");
  d->acq.handler_installed = true;
  d->acq.acquiring = true;
  return d;
}

void whole_path(Daq& d, const std::vector<uint16_t>& words) {
  EventCard& card = d.acq.lab->card();
  for (uint16_t w : words) card.push_word(w);
  handler_adc8(d);
}

void handler_from_memory(Daq& d, const std::vector<uint16_t>& words) {
  ArrayDescriptor* spectra[8];
  ArrayDescriptor* buffers[8];
  for (int adc = 0; adc < 8; ++adc) {
    spectra[adc] = routed_array(d, adc);
    buffers[adc] = routed_array(d, adc + 10);
  }
  for (uint16_t w : words) {
    const int adc = (w >> 12) & 7;
    if (histogram_into(spectra[adc], w & 0x0FFF) == 0) append_into(d, buffers[adc], w);
  }
  benchmark::ClobberMemory();
}

void bare_loop(Daq& d, const std::vector<uint16_t>& words) {
  uint16_t* channels[8];
  for (int v = 0; v < 8; ++v) channels[v] = d.store.array_table[v].data;
  for (uint16_t w : words) ++channels[(w >> 12) & 7][w & 0x0FFF];
  benchmark::ClobberMemory();
}

void BM_WholePath(benchmark::State& state) {
  auto d = running_system();
  const std::vector<uint16_t> words = event_words();
  for (auto _ : state) whole_path(*d, words);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
  benchmark::DoNotOptimize(d->store.array_table[0].data[0]);
}
BENCHMARK(BM_WholePath);

void BM_HandlerFromMemory(benchmark::State& state) {
  auto d = running_system();
  const std::vector<uint16_t> words = event_words();
  for (auto _ : state) handler_from_memory(*d, words);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
}
BENCHMARK(BM_HandlerFromMemory);

void BM_BareLoop(benchmark::State& state) {
  auto d = running_system();
  const std::vector<uint16_t> words = event_words();
  for (auto _ : state) bare_loop(*d, words);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
}
BENCHMARK(BM_BareLoop);

void BM_Ratios(benchmark::State& state) {
  auto d = running_system();
  const std::vector<uint16_t> words = event_words();
  using Clock = std::chrono::steady_clock;
  double seconds[3] = {};
  void (*const runs[3])(Daq&, const std::vector<uint16_t>&) = {whole_path, handler_from_memory, bare_loop};
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) {
      const auto start = Clock::now();
      runs[i](*d, words);
      seconds[i] += std::chrono::duration<double>(Clock::now() - start).count();
    }
  }
  const double events = static_cast<double>(state.iterations()) * kBatch;
  state.counters["path_ev_s"] = events / seconds[0];
  state.counters["handler_ev_s"] = events / seconds[1];
  state.counters["bare_ev_s"] = events / seconds[2];
  state.counters["path_x_bare"] = seconds[0] / seconds[2];
  state.counters["handler_x_bare"] = seconds[1] / seconds[2];
}
BENCHMARK(BM_Ratios);

}  // namespace
}  // namespace daq
