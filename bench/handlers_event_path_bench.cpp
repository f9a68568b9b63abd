// Events per second through the whole event path of every experiment's handler: words pushed
// into the simulated FIFO, the handler reading them through the port bus, its arithmetic,
// the routing and the histograms. Each experiment runs with the settings of a typical run:
// every vector it sends to routed (its tag groups included), event buffers large enough for
// a batch, and for the handlers with an rgate scan 10 rgates in use.
//
// Baselines in the same run, on the same values:
//   BM_Boost1D:  the 1-D fills through Boost.Histogram (one integer-axis histogram per ADC)
//   BM_BareLoop: the bare increment of the same channels, the physical floor
//   BM_RgateScan: the rgate scan alone, per completed group (10 rgates in use)
//
// BM_Ratios runs every experiment and both baselines in turn and reports each experiment's
// rate and its ratios to the two baselines measured in that same run.
#include <benchmark/benchmark.h>

#include <boost/histogram.hpp>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "acq/acq.h"
#include "acq/handler_kit.h"
#include "acq/handlers.h"
#include "app/daq.h"
#include "platform/lab.h"
#include "platform/sim_lab.h"

namespace daq {
namespace {

constexpr size_t kBatch = 4096;  // one FIFO full per interrupt
constexpr int kBufferLength = 32767;

// What a typical run of an experiment sends: its coincidence chains (ADC sequences), the tag
// words of its groups, its singles, and the vectors that are event buffers.
struct Experiment {
  const char* name;
  HandlerFn fn;
  EventFormat format;
  std::vector<std::vector<int>> chains;
  std::vector<uint16_t> tags;
  std::vector<int> singles;
  std::vector<int> buffers;
  int rgate_base;  // first parameter vector the rgates route (-1: no rgate scan)
  const char* settings_note;
};

std::vector<uint16_t> powers(int n) {
  std::vector<uint16_t> v = {0};
  for (int i = 0; i < n; ++i) v.push_back(static_cast<uint16_t>(1u << i));
  return v;
}

std::vector<int> range(int first, int last) {
  std::vector<int> v;
  for (int i = first; i <= last; ++i) v.push_back(i);
  return v;
}

const std::vector<Experiment>& experiments() {
  static const std::vector<Experiment> list = {
      {"adc8", handler_adc8, EventFormat::k8Adc, {}, {0}, range(0, 7), range(10, 17), -1, ""},
      {"pxr1", handler_pxr1, EventFormat::k4Adc, {{0, 1, 2}}, {0}, {1}, {}, -1, ""},
      {"pxr2", handler_pxr2, EventFormat::k4Adc, {{0, 2}, {0, 1}}, {0}, {}, {}, -1, ""},
      {"kevov4s8", handler_kevov4s8, EventFormat::k8Adc, {{0, 1, 2}}, powers(11), {3, 4, 5}, range(140, 143), -1, ""},
      {"kevov4s4", handler_kevov4s4, EventFormat::k8Adc, {{0, 1, 2}}, {0, 1, 2, 3, 4}, {}, range(140, 143), -1, ""},
      {"goni18jul", handler_goni18jul, EventFormat::k8Adc, {}, {0}, {0, 1, 2, 3}, {}, -1, ""},
      {"met27aug", handler_met27aug, EventFormat::k8Adc, {{0, 1}}, {0}, {3}, {10, 11}, -1, ""},
      {"tgr_oct98", handler_tgr_oct98, EventFormat::k8Adc, {{0, 1}}, {0}, {2, 3, 4}, {90, 91}, 0, ""},
      {"tgr_oct99", handler_tgr_oct99, EventFormat::k8Adc, {{0, 1}}, powers(5), {2, 3, 4}, range(90, 92), 0, ""},
      {"hallvard", handler_hallvard, EventFormat::k8Adc, {{0, 1, 2}}, powers(4), {3, 4, 5}, range(90, 93), 0, ""},
      {"hallv99", handler_hallv99, EventFormat::k8Adc, {{0, 1, 2}, {3, 4}}, {0}, {5, 6}, range(30, 32), -1, ""},
      {"tfission", handler_tfission, EventFormat::k8Adc, {{0, 1}, {2, 3, 4}}, powers(7), {5, 6}, range(90, 92), 0, ""},
      {"t13jul99", handler_t13jul99, EventFormat::k8Adc, {{0, 1, 2}}, powers(8), {3, 4}, range(100, 103), -1, ""},
      {"t10may00", handler_t10may00, EventFormat::k8Adc, {{0, 1, 2}}, powers(8), {3, 4}, range(100, 103), -1, ""},
      {"vkr99", handler_vkr99, EventFormat::k8Adc, {{0, 1, 2, 3, 4}}, {0, 3, 7, 11, 12, 13, 14, 15}, {5, 6},
       range(100, 105), -1, "flags 15"},
      {"emil99", handler_emil99, EventFormat::k8Adc, {{0, 1, 2}, {3, 4}}, {0}, {5, 6}, {}, -1, "flags 1"},
  };
  return list;
}

const Experiment& experiment(const std::string& name) {
  for (const Experiment& e : experiments())
    if (name == e.name) return e;
  return experiments().front();
}

struct Word {
  uint16_t word;
  uint16_t tag;
};

// A batch of words: chains and singles in turn (about one single per three chains), values
// spread over the ADC range around a few peaks.
std::vector<Word> batch_of(const Experiment& e, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> peak(0, 200);
  auto value = [&] {
    const double centre = 500.0 + 1000.0 * static_cast<double>(rng() % 3);
    const double v = centre + peak(rng);
    return v < 0 ? 0 : v > 4095 ? 4095 : static_cast<int>(v);
  };
  std::vector<Word> words;
  size_t turn = 0;
  while (words.size() < kBatch) {
    const uint16_t tag = e.tags[rng() % e.tags.size()];
    const bool single = e.chains.empty() || (!e.singles.empty() && turn % 4 == 3);
    if (single) {
      words.push_back({encode_event_word(e.format, e.singles[rng() % e.singles.size()], value()), tag});
    } else {
      for (int adc : e.chains[turn % e.chains.size()]) {
        if (words.size() == kBatch) break;
        words.push_back({encode_event_word(e.format, adc, value()), tag});
      }
    }
    ++turn;
  }
  return words;
}

void route(Daq& d, int vector, int32_t length, uint16_t type = kSpectrum) {
  Store& s = d.store;
  const int index = s.array_count++;
  ArrayDescriptor& a = s.array_table[index];
  set_array_name(a, ("v" + std::to_string(vector)).c_str());
  allocate_channels(a, length);
  reset_array_settings(a, length);
  a.type = type;
  d.routing.vector_map[vector] = static_cast<int16_t>(index);
}

// Ten rgates routing the parameters base + j (in every tag group's base, cycling) into
// vectors 130 to 139, with windows over a third of the range and gate vectors among the
// parameters.
void set_rgates(Daq& d, int base_step) {
  Routing& r = d.routing;
  for (int i = 1; i <= 10; ++i) {
    RgateEntry& e = r.rgate_table[i];
    const int b = base_step * (i % 6);
    e.lld = static_cast<uint16_t>(200 * i);
    e.uld = static_cast<uint16_t>(200 * i + 1400);
    e.gv = static_cast<uint16_t>(b + (i % 4));
    e.xv = static_cast<uint16_t>(b + (i % 6));
    e.yv = e.xv;
    e.dv = static_cast<uint16_t>(130 + (i - 1));
  }
  r.highest_rgate = 10;
}

std::unique_ptr<Daq> running_system(const Experiment& e) {
  auto d = std::make_unique<Daq>();
  d->platform.clock.set_manual();
  LabSpec lab = quiet_lab();
  lab.fifo_depth = kBatch;
  lab.format = e.format;
  std::string error;
  acq_use_lab(*d, lab, error);
  for (int v = 0; v < kVectors; ++v) {
    bool buffer = false;
    for (int b : e.buffers) buffer |= b == v;
    if (buffer) route(*d, v, kBufferLength, kFirstEventBuffer);
    else route(*d, v, 4096);
  }
  if (e.rgate_base >= 0) set_rgates(*d, std::string(e.name) == "tgr_oct98" ? 0 : 10);
  if (std::string(e.name) == "met27aug") {
    // The mass table: a smooth lookup of the ADC 0 value.
    uint16_t* table = routed_array(*d, 90)->data;
    for (int i = 0; i < 4096; ++i) table[i] = static_cast<uint16_t>(i / 4);
  }
  if (std::string(e.settings_note) == "flags 15") d->acq.flags = 15;
  if (std::string(e.settings_note) == "flags 1") d->acq.flags = 1;
  install_handler(*d, e.fn, "bench\n");
  d->acq.handler_installed = true;
  d->acq.acquiring = true;
  return d;
}

void empty_buffers(Daq& d, const Experiment& e) {
  for (int b : e.buffers) routed_array(d, b)->data[0] = 0;
}

// One FIFO full through the whole path: the card fills, one interrupt drains it.
void run_batch(Daq& d, const Experiment& e, const std::vector<Word>& words) {
  EventCard& card = d.acq.lab->card();
  for (const Word& w : words) card.push_word(w.word, w.tag);
  e.fn(d);
  if (!e.buffers.empty()) empty_buffers(d, e);
}

void BM_Handler(benchmark::State& state, const Experiment* e) {
  auto d = running_system(*e);
  const std::vector<Word> words = batch_of(*e, 7);
  for (auto _ : state) run_batch(*d, *e, words);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
  benchmark::DoNotOptimize(d->store.array_table[0].data[0]);
}

// The dwell mode of the channel-scan test handler, one interrupt per item.
void BM_TestDwell(benchmark::State& state) {
  Experiment e{"test", handler_test, EventFormat::k4Adc, {}, {0}, {}, {}, -1, ""};
  auto d = running_system(e);
  d->acq.t0 = 3000;
  EventCard& card = d->acq.lab->card();
  uint16_t* dwell = routed_array(*d, 0)->data;
  uint64_t n = 0;
  for (auto _ : state) {
    card.set_sense((++n >> 4) & 1);  // a channel advance every 16 interrupts
    handler_test(*d);
    if (dwell[0] > 4000) dwell[0] = 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_TestDwell);

// The 128-step scan of the test handler, one scan per item.
void BM_TestScan(benchmark::State& state) {
  Experiment e{"test", handler_test, EventFormat::k4Adc, {}, {0}, {}, {}, -1, ""};
  auto d = running_system(e);
  d->acq.t0 = 4000;
  for (auto _ : state) handler_test(*d);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_TestScan);

// The adc8 batch's values (every event a single of its ADC) filled into one Boost.Histogram
// per ADC, as a physicist would histogram them, and incremented bare.
using BoostHistogram = decltype(boost::histogram::make_histogram(boost::histogram::axis::integer<>(0, 4096)));

std::vector<BoostHistogram> boost_histograms() {
  std::vector<BoostHistogram> h;
  for (int adc = 0; adc < 8; ++adc) h.push_back(boost::histogram::make_histogram(boost::histogram::axis::integer<>(0, 4096)));
  return h;
}

void boost_batch(std::vector<BoostHistogram>& h, const std::vector<Word>& words) {
  for (const Word& w : words) h[(w.word >> 12) & 7](w.word & 0x0FFF);
  benchmark::ClobberMemory();
}

void bare_batch(std::vector<uint16_t>& channels, const std::vector<Word>& words) {
  for (const Word& w : words) ++channels[((w.word >> 12) & 7) * 4096 + (w.word & 0x0FFF)];
  benchmark::ClobberMemory();
}

void BM_Boost1D(benchmark::State& state) {
  const std::vector<Word> words = batch_of(experiment("adc8"), 7);
  std::vector<BoostHistogram> h = boost_histograms();
  for (auto _ : state) boost_batch(h, words);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
}
BENCHMARK(BM_Boost1D);

void BM_BareLoop(benchmark::State& state) {
  const std::vector<Word> words = batch_of(experiment("adc8"), 7);
  std::vector<uint16_t> channels(8 * 4096);
  for (auto _ : state) bare_batch(channels, words);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
}
BENCHMARK(BM_BareLoop);

// Every experiment, Boost and the bare loop in turn within one run, reported as rates
// (million events per second) and as ratios to Boost.Histogram's rate (x_boost) and to the
// bare loop's (x_bare).
void BM_Ratios(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::vector<Word> adc8_words = batch_of(experiment("adc8"), 7);
  std::vector<BoostHistogram> h = boost_histograms();
  std::vector<uint16_t> channels(8 * 4096);
  struct Run {
    const Experiment* e;
    std::unique_ptr<Daq> d;
    std::vector<Word> words;
    double seconds = 0;
  };
  std::vector<Run> runs;
  for (const Experiment& e : experiments()) runs.push_back({&e, running_system(e), batch_of(e, 7)});
  double boost_seconds = 0, bare_seconds = 0;
  auto timed = [](auto&& f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  for (auto _ : state) {
    boost_seconds += timed([&] { boost_batch(h, adc8_words); });
    bare_seconds += timed([&] { bare_batch(channels, adc8_words); });
    for (Run& r : runs) r.seconds += timed([&] { run_batch(*r.d, *r.e, r.words); });
  }
  const double events = static_cast<double>(state.iterations() * kBatch);
  const double boost_rate = events / boost_seconds, bare_rate = events / bare_seconds;
  state.counters["boost_Mev_s"] = boost_rate / 1e6;
  state.counters["bare_Mev_s"] = bare_rate / 1e6;
  for (const Run& r : runs) {
    const double rate = events / r.seconds;
    state.counters[std::string(r.e->name) + "_Mev_s"] = rate / 1e6;
    state.counters[std::string(r.e->name) + "_x_boost"] = rate / boost_rate;
    state.counters[std::string(r.e->name) + "_x_bare"] = rate / bare_rate;
  }
}
BENCHMARK(BM_Ratios)->Unit(benchmark::kMillisecond);

// The rgate scan alone over tgr_oct99's six parameters, one group per item: with the same
// gating value for all rgates (hallvard, tfission) and chosen per rgate (tgr_oct98/99).
RgateParams group_params(std::mt19937& rng, int base) {
  RgateParams p;
  p.base = static_cast<uint16_t>(base);
  for (int j = 0; j < 6; ++j) p.set(j, rng() % 4096);
  return p;
}

void BM_RgateScan(benchmark::State& state, bool by_modulus) {
  auto d = running_system(experiment("tgr_oct99"));
  std::mt19937 rng(3);
  std::vector<RgateParams> groups;
  for (int i = 0; i < 1024; ++i) groups.push_back(group_params(rng, 10 * static_cast<int>(rng() % 6)));
  RgatePlan plan;
  plan_rgates(*d, plan, 6);
  size_t i = 0;
  for (auto _ : state) {
    const RgateParams& p = groups[i++ & 1023];
    if (by_modulus) rgate_scan_by_modulus(*d, plan, p);
    else rgate_scan(plan, p, p.value[3]);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK_CAPTURE(BM_RgateScan, same_gating, false);
BENCHMARK_CAPTURE(BM_RgateScan, by_modulus, true);

const bool kRegistered = [] {
  for (const Experiment& e : experiments())
    benchmark::RegisterBenchmark((std::string("BM_Handler/") + e.name).c_str(), BM_Handler, &e);
  return true;
}();

}  // namespace
}  // namespace daq
