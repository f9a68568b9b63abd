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
//   BM_UnderAttack/N:   the acquisition's rate as above with the view open and a normal client
//        asking for the status twenty times a second, undisturbed and then under attack N
//        (Range floods, idle, slow and partial connections beyond the limits, long header
//        sections, pipelining, resets, malformed request lines), five rounds in turn on the
//        same system. Reports the rate kept (attacked / undisturbed: min, median, max of the
//        five), the normal client's slowest answer under attack, and the events lost.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <charconv>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "acq/acq.h"
#include "acq/handlers.h"
#include "acq/status.h"
#include "app/daq.h"
#include "bench/bench_system.h"
#include "platform/lab.h"
#include "platform/process.h"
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
  static const WebRequest request{"/api/arrays/big", {}, {}};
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

// ---- attacks ----

// A connection to the view from a loopback address of its own (127.0.0.2 ... for the
// attackers, 127.0.0.1 for the normal client); -1 when refused.
int connect_from(int port, int source) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  timeval limit{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in own{};
  own.sin_family = AF_INET;
  own.sin_addr.s_addr = htonl(INADDR_LOOPBACK + static_cast<uint32_t>(source));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool send_all(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads until the peer closes (or 2 s pass without a byte); the bytes read, the first of
// them kept in start.
size_t read_to_end(int fd, std::string* start = nullptr) {
  size_t total = 0;
  char b[65536];
  for (ssize_t n; (n = recv(fd, b, sizeof b, 0)) > 0;) {
    if (start && start->size() < 64) start->append(b, std::min<size_t>(static_cast<size_t>(n), 64));
    total += static_cast<size_t>(n);
  }
  return total;
}

std::string get(const std::string& path, const std::string& more = "", bool close = true) {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + more + (close ? "Connection: close\r\n" : "") + "\r\n";
}

// One request on a connection of its own, read to the end.
void ask_once(int port, int source, const std::string& request) {
  const int fd = connect_from(port, source);
  if (fd < 0) return;
  if (send_all(fd, request)) read_to_end(fd);
  close(fd);
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct AttackKind {
  const char* name;
  int threads;
  // One attacking thread's loop: goes on until stop (thread numbers its source address).
  std::function<void(int port, int thread, const std::atomic<bool>& stop)> loop;
};

const std::vector<AttackKind>& attack_kinds() {
  static const std::vector<AttackKind> kinds = [] {
    std::string ranges = "Range: bytes=0-0";
    for (int i = 1; i < 1500; ++i) ranges += "," + std::to_string(2 * i) + "-" + std::to_string(2 * i);
    ranges += "\r\n";
    std::string lines;
    for (int n = 0; n < 20000; ++n) lines += "a: b\r\n";
    return std::vector<AttackKind>{
        {"none", 0, nullptr},
        {"1,500 ranges, eight at once", 8,
         [ranges](int port, int t, const std::atomic<bool>& stop) {
           while (!stop) ask_once(port, 1 + t, get("/api/arrays/big?format=csv", ranges));
         }},
        {"1,000 idle connections", 1,
         [](int port, int, const std::atomic<bool>& stop) {
           std::vector<int> fds;
           while (!stop) {
             // The view closes the oldest beyond its limits: they are opened again.
             for (size_t i = fds.size(); i < 1000 && !stop; ++i) fds.push_back(connect_from(port, 1 + i % 8));
             pause_ms(50);
             for (int& fd : fds) {
               pollfd p{fd, POLLIN, 0};
               if (fd >= 0 && poll(&p, 1, 0) > 0) {
                 close(fd);
                 fd = -1;
               }
             }
             fds.erase(std::remove(fds.begin(), fds.end(), -1), fds.end());
           }
           for (int fd : fds) close(fd);
         }},
        {"80 slow connections", 1,
         [](int port, int, const std::atomic<bool>& stop) {
           const std::string slow = get("/api/status", std::string(4000, 'x') + ": y\r\n");
           std::vector<std::pair<int, size_t>> conns;
           while (!stop) {
             for (size_t i = conns.size(); i < 80; ++i) conns.emplace_back(connect_from(port, 1 + i % 8), 0);
             for (auto& [fd, at] : conns)
               if (fd < 0 || send(fd, &slow[at++ % slow.size()], 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
                 if (fd >= 0) close(fd);
                 fd = -1;
               }
             conns.erase(std::remove_if(conns.begin(), conns.end(), [](auto& c) { return c.first < 0; }), conns.end());
             pause_ms(20);
           }
           for (auto& c : conns) close(c.first);
         }},
        {"eight header sections of 2,000,000 lines", 8,
         [lines](int port, int t, const std::atomic<bool>& stop) {
           while (!stop) {
             const int fd = connect_from(port, 1 + t);
             if (fd < 0) continue;
             if (send_all(fd, "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n"))
               for (int n = 0; n < 100 && !stop && send_all(fd, lines); ++n) {
               }
             close(fd);
           }
         }},
        {"pipelined requests", 2,
         [](int port, int t, const std::atomic<bool>& stop) {
           std::string batch;
           for (int i = 0; i < 49; ++i) batch += get("/api/arrays/spec0", "", false);
           batch += get("/api/status");
           while (!stop) {
             const int fd = connect_from(port, 1 + t);
             if (fd < 0) continue;
             if (send_all(fd, batch)) read_to_end(fd);
             close(fd);
           }
         }},
        {"connections reset during their answers", 4,
         [](int port, int t, const std::atomic<bool>& stop) {
           while (!stop) {
             const int fd = connect_from(port, 1 + t);
             if (fd < 0) continue;
             send_all(fd, get("/api/arrays/big?format=csv"));
             linger l{1, 0};
             setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
             close(fd);
           }
         }},
        {"malformed request lines", 2,
         [](int port, int t, const std::atomic<bool>& stop) {
           while (!stop) ask_once(port, 1 + t, "HELLO\r\n\r\n");
         }},
    };
  }();
  return kinds;
}

// The attack's threads while it lasts.
class Attack {
 public:
  // The attacking threads run at the lowest priority: an attacker is another machine, and
  // what is measured is what the attack costs the program (its server thread, the system's
  // network work), not this process's own clients competing for the processors.
  Attack(const AttackKind& kind, int port) {
    for (int t = 0; t < kind.threads; ++t)
      threads_.emplace_back([&kind, port, t, this] {
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
        kind.loop(port, t, stop_);
      });
  }
  ~Attack() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// The normal client: the status twenty times a second from 127.0.0.1, each on a connection of
// its own; the slowest answer since the last reset.
class NormalClient {
 public:
  explicit NormalClient(int port) {
    thread_ = std::thread([this, port] {
      while (!stop_) {
        const auto asked = Clock::now();
        const int fd = connect_from(port, 0);
        bool ok = false;
        if (fd >= 0) {
          std::string start;
          ok = send_all(fd, get("/api/status")) && read_to_end(fd, &start) > 0 && start.rfind("HTTP/1.1 200 ", 0) == 0;
          close(fd);
        }
        const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - asked).count();
        if (!ok) failures_++;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          took_us_.push_back(us);
        }
        std::this_thread::sleep_until(asked + std::chrono::milliseconds(50));
      }
    });
  }
  ~NormalClient() {
    stop_ = true;
    thread_.join();
  }
  void reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    took_us_.clear();
    failures_ = 0;
  }
  // The answer times since the last reset, in milliseconds, fastest first.
  std::vector<double> took_ms() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<double> ms;
    for (int64_t us : took_us_) ms.push_back(us / 1000.0);
    std::sort(ms.begin(), ms.end());
    return ms;
  }
  int failures() const { return failures_.load(); }

 private:
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<int64_t> took_us_;
  std::atomic<int> failures_{0};
};

void BM_UnderAttack(benchmark::State& state) {
  raise_open_file_limit();  // the attacks hold a thousand connections
  const AttackKind& kind = attack_kinds()[static_cast<size_t>(state.range(0))];
  state.SetLabel(kind.name);
  auto d = lab_system();
  const std::vector<uint16_t> words = bench::adc8_event_words(kBatch);
  std::string error;
  if (!open_web_view(*d, "127.0.0.1:0", "", error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const int port = d->web.view->port();
  std::vector<double> kept;
  double slowest_ms = 0;
  std::vector<double> medians_ms;
  int failures = 0;
  const uint64_t lost_before = d->acq.events_lost;
  {
    NormalClient client(port);
    events_per_second(*d, words, 0.3);  // warm
    for (auto _ : state) {
      for (int round = 0; round < 5; ++round) {
        const double undisturbed = events_per_second(*d, words, 1.0);
        auto attack = std::make_unique<Attack>(kind, port);
        events_per_second(*d, words, 0.2);  // the attack under way
        client.reset();
        const double attacked = events_per_second(*d, words, 1.0);
        const std::vector<double> took = client.took_ms();
        if (!took.empty()) {
          slowest_ms = std::max(slowest_ms, took.back());
          medians_ms.push_back(took[took.size() / 2]);
        }
        failures += client.failures();
        kept.push_back(attacked / undisturbed);
        // The attack's threads end while the foreground still answers.
        std::atomic<bool> ended{false};
        std::thread stopper([&] {
          attack.reset();
          ended = true;
        });
        while (!ended) d->platform.poll_now();
        stopper.join();
      }
    }
  }
  close_web_view(*d);
  std::sort(kept.begin(), kept.end());
  state.counters["kept_min"] = kept.front();
  state.counters["kept_median"] = kept[kept.size() / 2];
  state.counters["kept_max"] = kept.back();
  state.counters["slowest_normal_ms"] = slowest_ms;
  std::sort(medians_ms.begin(), medians_ms.end());
  state.counters["median_normal_ms"] = medians_ms.empty() ? 0 : medians_ms[medians_ms.size() / 2];
  state.counters["normal_failed"] = failures;
  state.counters["events_lost"] = static_cast<double>(d->acq.events_lost - lost_before);
}
BENCHMARK(BM_UnderAttack)->DenseRange(0, 7)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace daq
