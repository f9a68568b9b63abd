// The adc8 event path as a run has it: 150 arrays defined by commands, spectra routed to
// vectors 0-7, the handler installed with loadint and the run started. Two parts, each with
// its own baseline:
//
//   Handler, events already in the FIFO (4096 words pushed before each interrupt, outside
//   the timing):
//     BM_Adc8FromFifo    the adc8 handler draining them through the port bus.
//     BM_BoostFromFifo   the same words read from the same FIFO the same way (word, tag and
//                        advance on the port bus), each value filled into Boost.Histogram's
//                        fastest histogram: dense 16-bit counters on an integer axis without
//                        under- and overflow bins, one per ADC.
//
//   The whole simulated path, generator included:
//     BM_SimulatedRun    a source of the laboratory (three lines over a flat background on
//                        ADC 0, a million events a second) generating events as the clock
//                        moves, the poll putting them into the FIFO, the interrupt, the
//                        handler.
//     BM_BareGenerator   a bare program drawing the same distribution with the standard
//                        library's distributions (from the same PCG generator) and
//                        incrementing a histogram.
//     BM_TableGenerator  the floor: the laboratory's own value table drawn and incremented.
//
// The BM_Ratio_* benchmarks run one system and its baseline in turn on every iteration, so
// both are timed in the same warm state, and report their rates and the ratio of the rates.
#include <benchmark/benchmark.h>

#include <boost/histogram.hpp>
#include <pcg_random.hpp>

#include <array>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "acq/acq.h"
#include "acq/event_ports.h"
#include "acq/handlers.h"
#include "bench/bench_system.h"
#include "bench/bench_timing.h"
#include "platform/lab.h"
#include "platform/sim_lab.h"
#include "platform/spectrum_table.h"

namespace daq {
namespace {

using bench::Clock;
using bench::seconds_since;
using bench::Step;
using bench::timed;

constexpr size_t kBatch = 4096;  // one FIFO full per interrupt

// The laboratory of the whole path; the bare generators draw the same spectrum.
const Peak kPeaks[] = {{820.0, 12.0, 1.0}, {1450.0, 18.0, 0.6}, {2630.0, 25.0, 0.25}};
constexpr double kBackground = 0.3;
constexpr double kRate = 1e6;
constexpr double kPollSeconds = 1e-3;  // about a FIFO full per poll

const char* kRunLab = R"(
seed = 1
fifo_depth = 1024
[[source]]
adc = 0
rate = 1000000.0
background = 0.3
peaks = [ { centroid = 820.0, width = 12.0, weight = 1.0 },
          { centroid = 1450.0, width = 18.0, weight = 0.6 },
          { centroid = 2630.0, width = 25.0, weight = 0.25 } ]
)";

// 150 arrays, eight of them spectra on vectors 0-7, adc8 loaded and the run started.
std::unique_ptr<Daq> running_system(const LabSpec& lab) {
  auto d = bench::fresh_system();
  std::string error;
  if (!acq_use_lab(*d, lab, error)) std::fprintf(stderr, "laboratory: %s\n", error.c_str());
  std::string lines = bench::define_arrays("spec", 8, 4096) + bench::define_arrays("other", kMaxArrays - 8, 4096);
  for (int v = 0; v < 8; ++v) lines += "vector " + std::to_string(v) + " spec" + std::to_string(v) + "\n";
  bench::run_commands(*d, lines + "loadint adc8\n");
  if (d->store.array_count != kMaxArrays) std::fprintf(stderr, "only %d arrays defined\n", d->store.array_count);
  intstate(*d, 1);
  return d;
}

// ---- events in the FIFO ----

LabSpec fifo_lab() {
  LabSpec lab = quiet_lab();
  lab.fifo_depth = kBatch;
  return lab;
}

void fill_fifo(Daq& d, const std::vector<uint16_t>& words) {
  EventCard& card = d.acq.lab->card();
  for (uint16_t w : words) card.push_word(w);
}

Step adc8_step(Daq& d, const std::vector<uint16_t>& words) {
  fill_fifo(d, words);
  const auto t = Clock::now();
  handler_adc8(d);
  return {seconds_since(t), kBatch};
}

using BoostHistogram = decltype(boost::histogram::make_histogram_with(
    boost::histogram::dense_storage<uint16_t>(),
    boost::histogram::axis::integer<int, boost::histogram::use_default, boost::histogram::axis::option::none_t>(0,
                                                                                                              4096)));

std::array<BoostHistogram, 8> boost_histograms() {
  using namespace boost::histogram;
  auto one = [] {
    return make_histogram_with(dense_storage<uint16_t>(), axis::integer<int, use_default, axis::option::none_t>(0, 4096));
  };
  return {one(), one(), one(), one(), one(), one(), one(), one()};
}

Step boost_step(Daq& d, std::array<BoostHistogram, 8>& h, const std::vector<uint16_t>& words) {
  fill_fifo(d, words);
  const auto t = Clock::now();
  PortBus& ports = d.acq.ports;
  for (;;) {
    const uint16_t w = ports.in16(kEventWordPort);
    if (w & 0x8000) break;
    benchmark::DoNotOptimize(ports.in16(kTagPort));
    ports.in16(kAdvancePort);
    h[(w >> 12) & 7](w & 0x0FFF);
  }
  benchmark::ClobberMemory();
  return {seconds_since(t), kBatch};
}

// ---- the whole simulated path ----

LabSpec run_lab() {
  LabSpec lab;
  std::string error;
  if (!read_lab_text(kRunLab, "bench", lab, error)) std::fprintf(stderr, "%s\n", error.c_str());
  return lab;
}

Step run_step(Daq& d) {
  const uint64_t before = d.acq.lab->sent_total();
  const auto t = Clock::now();
  d.platform.clock.advance(kPollSeconds);
  d.platform.poll_now();
  return {seconds_since(t), static_cast<double>(d.acq.lab->sent_total() - before)};
}

// The bare program: the peak or the background chosen by weight, a Gaussian value rounded
// and clamped, or a flat one; the channel incremented.
struct BareGenerator {
  pcg64 rng{7};
  std::discrete_distribution<int> component{kBackground, kPeaks[0].weight, kPeaks[1].weight, kPeaks[2].weight};
  std::normal_distribution<double> peak[3] = {std::normal_distribution<double>(kPeaks[0].centroid, kPeaks[0].width),
                                              std::normal_distribution<double>(kPeaks[1].centroid, kPeaks[1].width),
                                              std::normal_distribution<double>(kPeaks[2].centroid, kPeaks[2].width)};
  std::uniform_int_distribution<int> flat{0, 4095};
  std::vector<uint16_t> histogram = std::vector<uint16_t>(4096);

  Step step(size_t n) {
    const auto t = Clock::now();
    for (size_t i = 0; i < n; ++i) {
      const int c = component(rng);
      int v;
      if (c == 0) {
        v = flat(rng);
      } else {
        const long x = std::lround(peak[c - 1](rng));
        v = static_cast<int>(x < 0 ? 0 : x > 4095 ? 4095 : x);
      }
      ++histogram[v];
    }
    benchmark::ClobberMemory();
    return {seconds_since(t), static_cast<double>(n)};
  }
};

Spectrum run_spectrum() { return {{std::begin(kPeaks), std::end(kPeaks)}, kBackground}; }

struct TableGenerator {
  pcg64 rng{7};
  SpectrumTable table{run_spectrum()};
  std::vector<uint16_t> histogram = std::vector<uint16_t>(4096);

  Step step(size_t n) {
    const auto t = Clock::now();
    for (size_t i = 0; i < n; ++i) ++histogram[table.draw(rng())];
    benchmark::ClobberMemory();
    return {seconds_since(t), static_cast<double>(n)};
  }
};

constexpr size_t kBareEvents = static_cast<size_t>(kRate * kPollSeconds);

// ---- the benchmarks ----

void BM_Adc8FromFifo(benchmark::State& state) {
  auto d = running_system(fifo_lab());
  const std::vector<uint16_t> words = bench::adc8_event_words(kBatch);
  timed(state, [&] { return adc8_step(*d, words); });
}
BENCHMARK(BM_Adc8FromFifo)->UseManualTime();

void BM_BoostFromFifo(benchmark::State& state) {
  auto d = running_system(fifo_lab());
  const std::vector<uint16_t> words = bench::adc8_event_words(kBatch);
  auto h = boost_histograms();
  timed(state, [&] { return boost_step(*d, h, words); });
}
BENCHMARK(BM_BoostFromFifo)->UseManualTime();

void BM_SimulatedRun(benchmark::State& state) {
  auto d = running_system(run_lab());
  timed(state, [&] { return run_step(*d); });
}
BENCHMARK(BM_SimulatedRun)->UseManualTime();

void BM_BareGenerator(benchmark::State& state) {
  BareGenerator bare;
  timed(state, [&] { return bare.step(kBareEvents); });
}
BENCHMARK(BM_BareGenerator)->UseManualTime();

void BM_TableGenerator(benchmark::State& state) {
  TableGenerator bare;
  timed(state, [&] { return bare.step(kBareEvents); });
}
BENCHMARK(BM_TableGenerator)->UseManualTime();

// A system and its baseline in turn: rates in million events per second and the system's
// rate over the baseline's (x_base; 1 or more: at least as fast).
template <class System, class Baseline>
void ratio(benchmark::State& state, System system, Baseline baseline) {
  Step a{0, 0}, b{0, 0};
  for (auto _ : state) {
    const Step s = system(), t = baseline();
    a.seconds += s.seconds, a.events += s.events;
    b.seconds += t.seconds, b.events += t.events;
  }
  const double rate = a.events / a.seconds, base = b.events / b.seconds;
  state.counters["Mev_s"] = rate / 1e6;
  state.counters["base_Mev_s"] = base / 1e6;
  state.counters["x_base"] = rate / base;
}

void BM_Ratio_Adc8FromFifo_vs_Boost(benchmark::State& state) {
  auto d = running_system(fifo_lab());
  const std::vector<uint16_t> words = bench::adc8_event_words(kBatch);
  auto h = boost_histograms();
  ratio(state, [&] { return adc8_step(*d, words); }, [&] { return boost_step(*d, h, words); });
}
BENCHMARK(BM_Ratio_Adc8FromFifo_vs_Boost);

void BM_Ratio_SimulatedRun_vs_Bare(benchmark::State& state) {
  auto d = running_system(run_lab());
  BareGenerator bare;
  ratio(state, [&] { return run_step(*d); }, [&] { return bare.step(kBareEvents); });
}
BENCHMARK(BM_Ratio_SimulatedRun_vs_Bare);

void BM_Ratio_SimulatedRun_vs_Table(benchmark::State& state) {
  auto d = running_system(run_lab());
  TableGenerator bare;
  ratio(state, [&] { return run_step(*d); }, [&] { return bare.step(kBareEvents); });
}
BENCHMARK(BM_Ratio_SimulatedRun_vs_Table);

}  // namespace
}  // namespace daq
