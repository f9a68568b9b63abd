// Events per second through every experiment's handler, as a typical run of the experiment
// has it: every vector it sends to routed (150 arrays, its tag groups included), event buffers
// large enough for a batch, 10 rgates in use for the handlers with an rgate scan. Two parts:
//
//   BM_FromFifo/<experiment>   the handler draining a FIFO full of the experiment's words
//                              (pushed before each interrupt, outside the timing).
//   BM_WholePath/<experiment>  the generator included: the experiment's laboratory file
//                              (lab/handlers) with its bursts turned into rates, a million
//                              words a second in the same mix, polled every millisecond.
//
// Baselines, fed the same words from the same FIFO the same way (the reads of the format on
// the port bus):
//   BM_BoostFromFifo/<experiment>  each value filled into Boost.Histogram's fastest histogram
//                                  of its ADC (dense 16-bit counters, integer axis, no under-
//                                  and overflow bins)
//   BM_BareFromFifo/<experiment>   the bare increment of the same channels
//
// BM_Ratio/<experiment> runs the handler and its Boost baseline in turn on every iteration, so
// both are timed in the same warm state, and reports x_boost, the handler's rate over Boost's.
// BM_RgateScan times the rgate scan alone, per completed group (10 rgates in use).
#include <benchmark/benchmark.h>

#include <boost/histogram.hpp>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "acq/acq.h"
#include "acq/handler_kit.h"
#include "acq/handlers.h"
#include "app/daq.h"
#include "bench/bench_system.h"
#include "bench/bench_timing.h"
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

// The laboratory file of an experiment (lab/handlers; adc8 runs on the demonstration
// laboratory), its bursts turned into rates: a million words a second in the same mix. The
// instruments on the bus are left out: the event path alone is timed.
LabSpec rate_lab(const Experiment& e) {
  static const std::map<std::string, std::string> kFiles = {
      {"adc8", "demo"},        {"pxr1", "handlers/pxr"},       {"pxr2", "handlers/pxr"},
      {"kevov4s8", "handlers/kevo"}, {"kevov4s4", "handlers/kevo"}, {"goni18jul", "handlers/goni"},
      {"met27aug", "handlers/met"},  {"tgr_oct98", "handlers/tgr"},  {"tgr_oct99", "handlers/tgr"},
      {"hallvard", "handlers/hallvard"}, {"hallv99", "handlers/hallv99"}, {"tfission", "handlers/tfission"},
      {"t13jul99", "handlers/tunnel"}, {"t10may00", "handlers/tunnel"}, {"vkr99", "handlers/vkr"},
      {"emil99", "handlers/emil"}};
  LabSpec lab;
  std::string error;
  if (!read_lab_file(std::string(DAQ_SHIPPED_DIR) + "/lab/" + kFiles.at(e.name) + ".toml", lab, error))
    std::fprintf(stderr, "%s\n", error.c_str());
  lab.modules.clear();
  lab.serial.clear();
  // Each source or group's share of the words: its burst (or rate) times its packet size.
  double words = 0;
  auto share = [](const Timing& t) { return t.burst >= 0 ? static_cast<double>(t.burst) : t.rate; };
  for (const SourceSpec& s : lab.sources) words += share(s.timing);
  for (const GroupSpec& g : lab.groups) words += share(g.timing) * static_cast<double>(g.members.size());
  auto to_rate = [&](Timing& t) {
    t.rate = 1e6 * share(t) / words;
    t.burst = -1;
    t.every_start = false;
  };
  for (SourceSpec& s : lab.sources) to_rate(s.timing);
  for (GroupSpec& g : lab.groups) to_rate(g.timing);
  return lab;
}

std::unique_ptr<Daq> running_system(const Experiment& e, LabSpec lab) {
  auto d = bench::fresh_system();
  lab.format = e.format;
  std::string error;
  if (!acq_use_lab(*d, lab, error)) std::fprintf(stderr, "%s\n", error.c_str());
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
  intstate(*d, 1);
  return d;
}

std::unique_ptr<Daq> fifo_system(const Experiment& e) {
  LabSpec lab = quiet_lab();
  lab.fifo_depth = kBatch;
  return running_system(e, lab);
}

using bench::Clock;
using bench::seconds_since;
using bench::Step;
using bench::timed;

void fill_fifo(Daq& d, const std::vector<Word>& words) {
  EventCard& card = d.acq.lab->card();
  for (const Word& w : words) card.push_word(w.word, w.tag);
}

void empty_buffers(Daq& d, const Experiment& e) {
  for (int b : e.buffers) routed_array(d, b)->data[0] = 0;
}

// One FIFO full drained by one interrupt of the handler.
Step handler_step(Daq& d, const Experiment& e, const std::vector<Word>& words) {
  fill_fifo(d, words);
  const auto t = Clock::now();
  e.fn(d);
  const Step s{seconds_since(t), kBatch};
  empty_buffers(d, e);
  return s;
}

// The same words read from the FIFO as the format's readers read them, each (ADC, value)
// handed to count.
template <class Count>
Step baseline_step(Daq& d, EventFormat format, const std::vector<Word>& words, Count count) {
  fill_fifo(d, words);
  const auto t = Clock::now();
  PortBus& ports = d.acq.ports;
  for (;;) {
    const uint16_t w = ports.in16(kEventWordPort);
    if (w & 0x8000) break;
    if (format == EventFormat::k8Adc) {
      benchmark::DoNotOptimize(ports.in16(kTagPort));
      ports.in16(kAdvancePort);
      count((w >> 12) & 7, w & 0x0FFF);
    } else {
      ports.in8(kAdvancePort);
      count((w >> 13) & 3, (w & 0x1FFF) >> 1);
    }
  }
  benchmark::ClobberMemory();
  return {seconds_since(t), kBatch};
}

using BoostHistogram = decltype(boost::histogram::make_histogram_with(
    boost::histogram::dense_storage<uint16_t>(),
    boost::histogram::axis::integer<int, boost::histogram::use_default, boost::histogram::axis::option::none_t>(0,
                                                                                                              4096)));

struct BoostBaseline {
  std::vector<BoostHistogram> h;
  BoostBaseline() {
    using namespace boost::histogram;
    for (int adc = 0; adc < 8; ++adc)
      h.push_back(make_histogram_with(dense_storage<uint16_t>(), axis::integer<int, use_default, axis::option::none_t>(0, 4096)));
  }
  Step step(Daq& d, EventFormat format, const std::vector<Word>& words) {
    return baseline_step(d, format, words, [&](int adc, int value) { h[adc](value); });
  }
};

struct BareBaseline {
  std::vector<uint16_t> channels = std::vector<uint16_t>(8 * 4096);
  Step step(Daq& d, EventFormat format, const std::vector<Word>& words) {
    return baseline_step(d, format, words, [&](int adc, int value) { ++channels[adc * 4096 + value]; });
  }
};

void BM_FromFifo(benchmark::State& state, const Experiment* e) {
  auto d = fifo_system(*e);
  const std::vector<Word> words = batch_of(*e, 7);
  timed(state, [&] { return handler_step(*d, *e, words); });
}

void BM_BoostFromFifo(benchmark::State& state, const Experiment* e) {
  auto d = fifo_system(*e);
  const std::vector<Word> words = batch_of(*e, 7);
  BoostBaseline boost;
  timed(state, [&] { return boost.step(*d, e->format, words); });
}

void BM_BareFromFifo(benchmark::State& state, const Experiment* e) {
  auto d = fifo_system(*e);
  const std::vector<Word> words = batch_of(*e, 7);
  BareBaseline bare;
  timed(state, [&] { return bare.step(*d, e->format, words); });
}

// The handler and Boost in turn: rates in million events per second and the handler's over
// Boost's (x_boost; 1 or more: at least as fast).
void BM_Ratio(benchmark::State& state, const Experiment* e) {
  auto d = fifo_system(*e);
  const std::vector<Word> words = batch_of(*e, 7);
  BoostBaseline boost;
  Step a{0, 0}, b{0, 0};
  for (auto _ : state) {
    const Step s = handler_step(*d, *e, words), t = boost.step(*d, e->format, words);
    a.seconds += s.seconds, a.events += s.events;
    b.seconds += t.seconds, b.events += t.events;
  }
  state.counters["Mev_s"] = a.events / a.seconds / 1e6;
  state.counters["boost_Mev_s"] = b.events / b.seconds / 1e6;
  state.counters["x_boost"] = (a.events / a.seconds) / (b.events / b.seconds);
}

// The whole simulated path: the clock moves a millisecond, the poll brings the laboratory up
// to date and takes the interrupts.
void BM_WholePath(benchmark::State& state, const Experiment* e) {
  auto d = running_system(*e, rate_lab(*e));
  timed(state, [&] {
    const uint64_t before = d->acq.lab->sent_total();
    const auto t = Clock::now();
    d->platform.clock.advance(1e-3);
    d->platform.poll_now();
    const Step s{seconds_since(t), static_cast<double>(d->acq.lab->sent_total() - before)};
    empty_buffers(*d, *e);
    return s;
  });
}

// The dwell mode of the channel-scan test handler, one interrupt per item.
void BM_TestDwell(benchmark::State& state) {
  Experiment e{"test", handler_test, EventFormat::k4Adc, {}, {0}, {}, {}, -1, ""};
  auto d = fifo_system(e);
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
  auto d = fifo_system(e);
  d->acq.t0 = 4000;
  for (auto _ : state) handler_test(*d);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_TestScan);

// The rgate scan alone over tgr_oct99's six parameters, one group per item: with the same
// gating value for all rgates (hallvard, tfission) and chosen per rgate (tgr_oct98/99).
RgateParams group_params(std::mt19937& rng, int base) {
  RgateParams p;
  p.base = static_cast<uint16_t>(base);
  for (int j = 0; j < 6; ++j) p.set(j, rng() % 4096);
  return p;
}

void BM_RgateScan(benchmark::State& state, bool by_modulus) {
  auto d = fifo_system(experiment("tgr_oct99"));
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
  for (const Experiment& e : experiments()) {
    const std::string name = e.name;
    benchmark::RegisterBenchmark(("BM_FromFifo/" + name).c_str(), BM_FromFifo, &e)->UseManualTime();
    benchmark::RegisterBenchmark(("BM_BoostFromFifo/" + name).c_str(), BM_BoostFromFifo, &e)->UseManualTime();
    benchmark::RegisterBenchmark(("BM_BareFromFifo/" + name).c_str(), BM_BareFromFifo, &e)->UseManualTime();
    benchmark::RegisterBenchmark(("BM_Ratio/" + name).c_str(), BM_Ratio, &e);
    benchmark::RegisterBenchmark(("BM_WholePath/" + name).c_str(), BM_WholePath, &e)->UseManualTime();
  }
  return true;
}();

}  // namespace
}  // namespace daq
