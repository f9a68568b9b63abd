// Sorting a recorded run again, and writing the event files, against bare programs in the
// same run, in the state a lab has (150 arrays defined, adc8 installed with its eight
// spectra routed).
//
//   BM_Evsort/<ahead>     "evsort ev" over 10^7 recorded words in the files the save writes
//                         (30000 words a file, made by the benchmark with the system's own
//                         writer, in /var/tmp), parsed in line (0) or on a worker thread (1),
//                         against a bare program that read()s the same files, parses the
//                         fields with std::from_chars and counts with adc8's rule.
//                         vs_bare: our event rate over the bare program's (goal: 0.8 in line,
//                         above 1.0 parsed ahead); words_per_s: ours.
//   BM_Replay             the same words played back by the laboratory's [[replay]] through
//                         the FIFO into adc8 (the laboratory file read, the run until the
//                         last word is sorted), against the same bare program; vs_bare
//                         (goal: at least 0.5).
//   BM_SaveAll/<fs>       "save *" of 150 event buffers of 2000 words, against fwrite +
//                         fsync of the same bytes into as many files, on disk (/var/tmp,
//                         where the flushes dominate and vary) and on tmpfs (/dev/shm, where
//                         the formatting and the files' handling do); vs_plain: our time over
//                         theirs (goal: at most 1.5).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "acq/acq.h"
#include "bench/bench_system.h"
#include "bench/bench_timing.h"
#include "files/text_spectrum.h"

namespace daq {
namespace {

using bench::Clock;
using bench::seconds_since;
namespace fs = std::filesystem;

constexpr size_t kWords = 10'000'000;
constexpr size_t kWordsPerFile = 30000;

struct Folder {
  fs::path old = fs::current_path();
  fs::path dir;
  explicit Folder(const char* base) : dir(fs::path(base) / ("daq-evsort-bench-" + std::to_string(getpid()))) {
    fs::create_directories(dir / "data" / "evt0001");
    fs::create_directories(dir / "data" / "dsk0001");
    fs::current_path(dir);
  }
  ~Folder() {
    fs::current_path(old);
    fs::remove_all(dir);
  }
};

// The recorded run: files ev.010, ev.011 ... as the event-file save writes them.
std::vector<std::string> write_run() {
  std::vector<std::string> paths;
  const std::vector<uint16_t> words = bench::adc8_event_words(kWords);
  std::vector<uint16_t> file(kWordsPerFile + 1);
  for (size_t at = 0, seq = 10; at < kWords; at += kWordsPerFile, ++seq) {
    const size_t n = std::min(kWordsPerFile, kWords - at);
    file[0] = static_cast<uint16_t>(n);
    std::copy(words.begin() + at, words.begin() + at + n, file.begin() + 1);
    char name[64];
    std::snprintf(name, sizeof name, "data/evt0001/ev.%03zu", seq);
    FILE* f = std::fopen(name, "wb");
    write_text_header(f, {1, static_cast<uint32_t>(seq), 0, static_cast<uint32_t>(n), 1231114, 221320});
    write_text_values(f, file.data(), static_cast<int32_t>(n + 1));
    std::fclose(f);
    paths.push_back(name);
  }
  return paths;
}

std::unique_ptr<Daq> lab_system() {
  auto d = bench::fresh_system();
  std::string lines = bench::define_arrays("det", 8, 4096) + bench::define_arrays("other", kMaxArrays - 8, 4096);
  for (int adc = 0; adc < 8; ++adc) lines += "vector " + std::to_string(adc) + " det" + std::to_string(adc) + "\n";
  bench::run_commands(*d, lines + "loadint adc8\ndisk 1\n");
  return d;
}

uint64_t total(Daq& d) {
  uint64_t n = 0;
  for (int adc = 0; adc < 8; ++adc) n += total_counts(d.store.array_table[find_array(d.store, ("det" + std::to_string(adc)).c_str())]);
  return n;
}

// The bare program: read() each file whole, skip the header, from_chars over the fields, and
// adc8's counting of a value into the spectrum of its ADC.
double bare_sort(const std::vector<std::string>& paths, std::vector<uint32_t>& spectra) {
  const auto t = Clock::now();
  std::vector<char> buffer(1 << 20);
  for (const std::string& path : paths) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    size_t size = 0;
    for (ssize_t got; (got = ::read(fd, buffer.data() + size, buffer.size() - size)) > 0;) size += static_cast<size_t>(got);
    ::close(fd);
    const char* p = static_cast<const char*>(std::memchr(buffer.data(), '\n', size)) + 1;
    const char* end = buffer.data() + size;
    uint32_t count = 0;
    bool first = true;
    while (p + 8 <= end) {
      if (*p == '\n') {
        ++p;
        continue;
      }
      uint32_t v = 0;
      std::from_chars(p, p + 8, v);
      p += 8;
      if (first) {
        count = v;
        first = false;
        continue;
      }
      if (count-- == 0) break;
      ++spectra[((v >> 12) & 7) * 4096 + (v & 0x0FFF)];
    }
  }
  return seconds_since(t);
}

// The words per second of ours and of the bare program, and their ratio.
void report_rates(benchmark::State& state, uint64_t words, double ours, double bare, std::vector<uint32_t>& spectra) {
  benchmark::DoNotOptimize(spectra.data());
  state.counters["words_per_s"] = static_cast<double>(words) / ours;
  state.counters["bare_words_per_s"] = static_cast<double>(words) / bare;
  state.counters["vs_bare"] = bare / ours;
}

void BM_Evsort(benchmark::State& state) {
  Folder folder("/var/tmp");
  const std::vector<std::string> paths = write_run();
  auto d = lab_system();
  d->acq.sort_parse_ahead = state.range(0) != 0;
  std::vector<uint32_t> spectra(8 * 4096);
  double ours = 0, bare = 0;
  uint64_t words = 0;
  bench::run_commands(*d, "evsort ev\n");  // warm: the files in the page cache
  for (auto _ : state) {
    bench::run_commands(*d, "clear *\n");
    const auto t = Clock::now();
    bench::run_commands(*d, "evsort ev\n");
    const double a = seconds_since(t);
    state.SetIterationTime(a);
    ours += a;
    if (total(*d) != kWords) state.SkipWithError("the sort did not count every word");
    words += kWords;
    bare += bare_sort(paths, spectra);
  }
  report_rates(state, words, ours, bare, spectra);
  state.SetItemsProcessed(static_cast<int64_t>(words));
}
BENCHMARK(BM_Evsort)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(false);

void BM_Replay(benchmark::State& state) {
  Folder folder("/var/tmp");
  const std::vector<std::string> paths = write_run();
  std::string lab = "fifo_depth = 4096\n";
  for (const std::string& p : paths) lab += "[[replay]]\nfile = \"" + (fs::current_path() / p).string() + "\"\n";
  std::vector<uint32_t> spectra(8 * 4096);
  double ours = 0, bare = 0;
  uint64_t words = 0;
  for (auto _ : state) {
    auto d = lab_system();
    const auto t = Clock::now();
    std::string error;
    if (!acq_use_lab_text(*d, lab, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    d->platform.clock.set_manual();
    bench::run_commands(*d, "a\n");
    while (total(*d) < kWords && d->acq.acquiring) {
      d->platform.clock.advance(0.001);
      d->platform.poll_now();
    }
    bench::run_commands(*d, "s\n");
    const double a = seconds_since(t);
    state.SetIterationTime(a);
    ours += a;
    if (total(*d) != kWords) state.SkipWithError("the replay did not count every word");
    words += kWords;
    bare += bare_sort(paths, spectra);
  }
  report_rates(state, words, ours, bare, spectra);
}
BENCHMARK(BM_Replay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// save * of 150 event buffers against fwrite + fsync of the files it wrote.
void BM_SaveAll(benchmark::State& state, const char* base) {
  Folder folder(base);
  auto d = bench::fresh_system();
  std::string lines = "disk 1\n";
  for (int i = 0; i < kMaxArrays; ++i) lines += "define ev" + std::to_string(i) + " 2001 type 10\n";
  bench::run_commands(*d, lines);
  const std::vector<uint16_t> words = bench::adc8_event_words(2000);
  auto fill = [&] {
    for (int i = 0; i < kMaxArrays; ++i) {
      ArrayDescriptor& a = d->store.array_table[i];
      a.data[0] = 2000;
      std::copy(words.begin(), words.end(), a.data + 1);
    }
  };
  double ours = 0, plain = 0;
  int round = 0;
  for (auto _ : state) {
    fill();
    const auto t = Clock::now();
    bench::run_commands(*d, "save *\n");
    const double a = seconds_since(t);
    state.SetIterationTime(a);
    ours += a;
    // The same bytes, file by file, written and made durable.
    std::vector<std::vector<char>> bytes;
    for (int i = 0; i < kMaxArrays; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "data/evt0001/ev%d.%03d", i, 10 + round);
      std::ifstream in(name, std::ios::binary);
      bytes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (bytes.back().empty()) state.SkipWithError("save * wrote no file");
    }
    const auto p = Clock::now();
    for (int i = 0; i < kMaxArrays; ++i) {
      const std::string name = "plain" + std::to_string(i) + "." + std::to_string(round);
      FILE* f = std::fopen(name.c_str(), "wb");
      std::fwrite(bytes[i].data(), 1, bytes[i].size(), f);
      std::fflush(f);
      ::fsync(fileno(f));
      std::fclose(f);
    }
    plain += seconds_since(p);
    ++round;
  }
  state.counters["vs_plain"] = ours / plain;
}
BENCHMARK_CAPTURE(BM_SaveAll, disk, "/var/tmp")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK_CAPTURE(BM_SaveAll, tmpfs, "/dev/shm")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);

}  // namespace
}  // namespace daq
