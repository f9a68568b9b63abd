// What the web view costs the acquisition, and what one answer costs.
//
//   BM_AcquisitionWithClients: the adc8 handler taking FIFO loads of events through the port
//        bus at the poll, as fast as the foreground can, in a lab's state (150 arrays defined,
//        eight 4096-channel spectra on vectors 0-7). Without the web view, then with it and ten
//        clients each asking for a 4096-channel spectrum ten times a second, in turn on the
//        same system. Reports both rates and the share kept (kept_pct, 95 or more wanted), the
//        answers given and their mean round trip.
//   BM_Answer32767:     the answer to one request for a 32767-channel array as the poll makes
//        it (answer_request: the table looked up, the change record brought up to date, the
//        JSON written).
//   BM_RoundTrip32767:  the same request over loopback from a client, answered at the poll.
//   BM_NumbersToString: the baseline: the same 32767 numbers written to a string, comma
//        separated, with no server.
//   BM_AnswerRatios:    the three in turn, and how many times the baseline each takes.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "acq/acq.h"
#include "acq/handlers.h"
#include "acq/status.h"
#include "app/daq.h"
#include "bench/bench_system.h"
#include "platform/lab.h"
#include "platform/sim_lab.h"
#include "web/web_api.h"
#include "web/web_view.h"

namespace daq {
namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kBatch = 4096;

// 150 arrays: eight 4096-channel spectra on vectors 0-7, one of 32767 channels filled with
// five-digit counts, the rest 1024 channels; the adc8 handler installed and the run on.
std::unique_ptr<Daq> lab_system() {
  auto d = std::make_unique<Daq>();
  d->platform.video.force_headless();
  LabSpec lab = quiet_lab();
  lab.fifo_depth = kBatch;
  std::string error;
  acq_use_lab(*d, lab, error);
  for (int i = 0; i < kMaxArrays; ++i) {
    ArrayDescriptor& a = d->store.array_table[i];
    const int32_t length = i < 8 ? 4096 : i == 8 ? kMaxArrayLength : 1024;
    set_array_name(a, i == 8 ? "big" : ("spec" + std::to_string(i)).c_str());
    allocate_channels(a, length);
    reset_array_settings(a, length);
    d->store.array_count++;
    if (i < 8) d->routing.vector_map[i] = static_cast<int16_t>(i);
  }
  ArrayDescriptor& big = d->store.array_table[8];
  for (int32_t c = 0; c < big.length; ++c) big.data[c] = static_cast<uint16_t>(10000 + c % 50000);
  install_handler(*d, handler_adc8, "bench\n");
  d->acq.handler_installed = true;
  begin_run_figures(*d);
  intstate(*d, 1);
  return d;
}

// Events taken in about seconds of the foreground pushing FIFO loads and polling.
double events_per_second(Daq& d, const std::vector<uint16_t>& words, double seconds) {
  EventCard& card = d.acq.lab->card();
  const uint64_t before = d.acq.events_read;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    for (uint16_t w : words) card.push_word(w);
    d.platform.poll_now();
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  return static_cast<double>(d.acq.events_read - before) / elapsed;
}

// Ten clients, each asking for spec0 ten times a second until stopped.
struct Clients {
  Clients(int port, int count) {
    for (int i = 0; i < count; ++i) {
      threads.emplace_back([this, port] {
        httplib::Client c("127.0.0.1", port);
        c.set_keep_alive(true);
        auto next = Clock::now();
        while (!stop.load()) {
          const auto asked = Clock::now();
          auto r = c.Get("/api/arrays/spec0");
          if (r && r->status == 200 && r->body.size() > 4096) {
            answers.fetch_add(1);
            round_trip_us.fetch_add(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - asked).count());
          }
          next += std::chrono::milliseconds(100);
          std::this_thread::sleep_until(next);
        }
      });
    }
  }
  ~Clients() {
    stop = true;
    for (std::thread& t : threads) t.join();
  }
  std::vector<std::thread> threads;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> answers{0}, round_trip_us{0};
};

void BM_AcquisitionWithClients(benchmark::State& state) {
  auto d = lab_system();
  const std::vector<uint16_t> words = bench::adc8_event_words(kBatch);
  events_per_second(*d, words, 0.2);  // warm
  double without = 0, with = 0;
  int64_t answers = 0, round_trip_us = 0;
  for (auto _ : state) {
    without = events_per_second(*d, words, 1.5);
    std::string error;
    if (!open_web_view(*d, "127.0.0.1:0", "", error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    {
      Clients clients(d->web.view->port(), 10);
      with = events_per_second(*d, words, 3.0);
      clients.stop = true;
      while (clients.answers.load() == 0) d->platform.poll_now();
      answers = clients.answers.load();
      round_trip_us = clients.round_trip_us.load();
      // The clients' last requests are answered while they finish.
      for (auto t = Clock::now(); Clock::now() - t < std::chrono::milliseconds(300);) d->platform.poll_now();
    }
    close_web_view(*d);
    without = (without + events_per_second(*d, words, 1.5)) / 2;
  }
  state.counters["without_ev_s"] = without;
  state.counters["with_ev_s"] = with;
  state.counters["kept_pct"] = 100 * with / without;
  state.counters["answers"] = static_cast<double>(answers);
  state.counters["round_trip_ms"] = answers ? round_trip_us / 1000.0 / static_cast<double>(answers) : 0;
}
BENCHMARK(BM_AcquisitionWithClients)->Iterations(1)->Unit(benchmark::kSecond);

// The answer the poll makes to a request for the 32767-channel array.
size_t answer_once(Daq& d, ChangeTracker& tracker) {
  static const WebRequest request{"/api/arrays/big", {}};
  WebAnswer a = answer_request(d, tracker, request);
  benchmark::DoNotOptimize(a.body.data());
  return a.body.size();
}

// The baseline: the same numbers, comma separated, into a string.
size_t numbers_once(const ArrayDescriptor& big) {
  const uint16_t* channels = big.data;
  const int32_t n = big.length;
  std::string out;
  out.reserve(static_cast<size_t>(n) * 6 + 2);
  char b[8];
  for (int32_t c = 0; c < n; ++c) {
    if (c) out += ',';
    out.append(b, std::to_chars(b, b + sizeof b, channels[c]).ptr);
  }
  benchmark::DoNotOptimize(out.data());
  return out.size();
}

// A client on its own thread that asks for the 32767-channel array each time it is told to,
// while the caller polls until the answer is in.
class RoundTrip {
 public:
  explicit RoundTrip(Daq& d) : d_(d) {
    std::string error;
    open_ = open_web_view(d, "127.0.0.1:0", "", error);
    if (!open_) return;
    client_ = std::thread([this, port = d.web.view->port()] {
      httplib::Client c("127.0.0.1", port);
      c.set_keep_alive(true);
      for (int n = 0; !stop_.load();) {
        if (asked_.load() == n) {
          std::this_thread::yield();
          continue;
        }
        auto r = c.Get("/api/arrays/big");
        if (!r || r->status != 200) failed_ = true;
        answered_.store(++n);
      }
    });
  }
  ~RoundTrip() {
    stop_ = true;
    if (client_.joinable()) client_.join();
    close_web_view(d_);
  }
  bool open() const { return open_ && !failed_; }
  void once() {
    const int n = asked_.load() + 1;
    asked_.store(n);
    while (answered_.load() != n) d_.platform.poll_now();
  }

 private:
  Daq& d_;
  bool open_ = false;
  std::thread client_;
  std::atomic<int> asked_{0}, answered_{0};
  std::atomic<bool> stop_{false}, failed_{false};
};

void BM_Answer32767(benchmark::State& state) {
  auto d = lab_system();
  ChangeTracker tracker;
  size_t bytes = 0;
  for (auto _ : state) bytes = answer_once(*d, tracker);
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Answer32767)->Unit(benchmark::kMicrosecond);

void BM_RoundTrip32767(benchmark::State& state) {
  auto d = lab_system();
  RoundTrip trip(*d);
  for (auto _ : state) trip.once();
  if (!trip.open()) state.SkipWithError("the web view did not answer");
}
BENCHMARK(BM_RoundTrip32767)->Unit(benchmark::kMicrosecond);

void BM_NumbersToString(benchmark::State& state) {
  auto d = lab_system();
  for (auto _ : state) numbers_once(d->store.array_table[8]);
}
BENCHMARK(BM_NumbersToString)->Unit(benchmark::kMicrosecond);

// The three in turn on the same system, and how many times the baseline each takes.
void BM_AnswerRatios(benchmark::State& state) {
  auto d = lab_system();
  ChangeTracker tracker;
  RoundTrip trip(*d);
  // In blocks, so that each runs warm as it does alone (the round trip's threads and memory
  // would otherwise leave the next one cold).
  constexpr int kBlock = 20;
  double seconds[3] = {};
  const auto timed = [](double& total, auto step) {
    step();  // warm
    const auto t0 = Clock::now();
    for (int i = 0; i < kBlock; ++i) step();
    total += std::chrono::duration<double>(Clock::now() - t0).count();
  };
  for (auto _ : state) {
    timed(seconds[0], [&] { answer_once(*d, tracker); });
    timed(seconds[1], [&] { trip.once(); });
    timed(seconds[2], [&] { numbers_once(d->store.array_table[8]); });
  }
  if (!trip.open()) state.SkipWithError("the web view did not answer");
  const double n = static_cast<double>(state.iterations()) * kBlock;
  state.counters["answer_us"] = 1e6 * seconds[0] / n;
  state.counters["round_trip_us"] = 1e6 * seconds[1] / n;
  state.counters["string_us"] = 1e6 * seconds[2] / n;
  state.counters["answer_x_string"] = seconds[0] / seconds[2];
  state.counters["round_trip_x_string"] = seconds[1] / seconds[2];
}
BENCHMARK(BM_AnswerRatios)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace daq
