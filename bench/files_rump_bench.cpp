// Spectrum files written and read through the commands users type (write, save, get, read:
// the command loop running the line, the command function, the file writer or reader behind
// it), with 150 arrays defined, against plain fwrite/fread of the same bytes, on disk
// (/var/tmp) and on tmpfs (/dev/shm). Each iteration times the command and then the plain
// transfer of the file it wrote or read, so vs_plain is the ratio in one run, both in the
// same warm state (goal: at most 2).
//
// A write by the system is durable: the file is synced before its name is linked into place
// and the folder after. The plain fwrite is not, so the writes also report vs_synced, against
// a plain write made as durable (fwrite, fsync, rename, fsync of the folder): on a disk the
// syncs are most of the time, and vs_plain alone would hide where it goes.
//
//   BM_Write/<channels>/<fs>  write of a 32767-channel spectrum to a new .cdf file: counts
//                             that the writer compresses (mode 2), or noise it stores as words
//                             (mode 1)
//   BM_SaveRump/<fs>          save of a RUMP-type array (header records, then the channels)
//   BM_Get/<mode>/<fs>        get of a .cdf file in each channel encoding into an array of
//                             that length: floats (mode 0, as written by other programs),
//                             words (1), compressed differences (2)
//   BM_ReadRump/<fs>          read of the .rbs file that save wrote
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_system.h"
#include "bench/bench_timing.h"
#include "files/rump_format.h"

namespace daq {
namespace {

using bench::Clock;
using bench::seconds_since;
namespace fs = std::filesystem;

constexpr int32_t kChannels = 32767;

// A spectrum as the lab sees one: a few peaks on a falling background, with counting noise.
std::vector<uint16_t> counts() {
  std::mt19937 rng(42);
  std::vector<uint16_t> ch(kChannels);
  for (int i = 0; i < kChannels; ++i) {
    double mean = 200 * std::exp(-i / 8000.0) + 3000 * std::exp(-std::pow((i - 9000) / 40.0, 2)) +
                  1500 * std::exp(-std::pow((i - 21000) / 90.0, 2));
    std::poisson_distribution<int> n(mean + 1);
    ch[i] = static_cast<uint16_t>(n(rng));
  }
  return ch;
}

// Channels of any value: no block compresses, the writer stores words.
std::vector<uint16_t> noise() {
  std::mt19937 rng(43);
  std::vector<uint16_t> ch(kChannels);
  for (uint16_t& c : ch) c = static_cast<uint16_t>(rng());
  return ch;
}

// A folder of the benchmark on the file system under base; the system works in it.
struct Folder {
  fs::path old = fs::current_path();
  fs::path dir;
  explicit Folder(const char* base) : dir(fs::path(base) / ("daq-files-bench-" + std::to_string(getpid()))) {
    fs::create_directories(dir / "data" / "dsk0001");  // the disk that save writes to
    fs::current_path(dir);
  }
  ~Folder() {
    fs::current_path(old);
    fs::remove_all(dir);
  }
};

// 150 arrays: the spectra the benchmarks write and read back, and others of 4096 channels.
std::unique_ptr<Daq> lab_system() {
  auto d = bench::fresh_system();
  bench::run_commands(*d, "define counts 32767\ndefine noise 32767\ndefine rspec 32767 type rump\ndefine back 32767\n" +
                              bench::define_arrays("other", kMaxArrays - 4, 4096) + "disk 1\n");
  auto fill = [&](const char* name, const std::vector<uint16_t>& v) {
    std::copy(v.begin(), v.end(), d->store.array_table[find_array(d->store, name)].data);
  };
  fill("counts", counts());
  fill("noise", noise());
  fill("rspec", counts());
  return d;
}

std::vector<char> file_bytes(const std::string& path) {
  std::vector<char> bytes(fs::file_size(path));
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
  if (f) std::fclose(f);
  return bytes;
}

double plain_write(const std::string& path, const std::vector<char>& bytes) {
  fs::remove(path);
  const auto t = Clock::now();
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return seconds_since(t);
}

// The plain write made durable as the system's writes are.
double synced_write(const std::string& path, const std::vector<char>& bytes) {
  fs::remove(path);
  const std::string temp = path + ".tmp";
  const auto t = Clock::now();
  FILE* f = std::fopen(temp.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fflush(f);
  fsync(fileno(f));
  std::fclose(f);
  std::rename(temp.c_str(), path.c_str());
  int folder = open(".", O_RDONLY | O_DIRECTORY);
  fsync(folder);
  close(folder);
  return seconds_since(t);
}

double plain_read(const std::string& path, std::vector<char>& bytes) {
  const auto t = Clock::now();
  FILE* f = std::fopen(path.c_str(), "rb");
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  benchmark::DoNotOptimize(got);
  return seconds_since(t);
}

// Reports the rate of the command and its time over the plain transfer's (and over the
// durable plain write's, when one was timed).
void report(benchmark::State& state, double ours, double plain, size_t bytes, double synced = 0) {
  state.counters["vs_plain"] = ours / plain;
  if (synced > 0) state.counters["vs_synced"] = ours / synced;
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

bool same_channels(Daq& d, const char* a, const char* b) {
  const ArrayDescriptor& x = d.store.array_table[find_array(d.store, a)];
  const ArrayDescriptor& y = d.store.array_table[find_array(d.store, b)];
  return x.length == y.length && std::equal(x.data, x.data + x.length, y.data);
}

void BM_Write(benchmark::State& state, const char* array, const char* base) {
  Folder folder(base);
  auto d = lab_system();
  const std::string line = std::string("write ") + array + " spectrum\n";
  bench::run_commands(*d, line);
  const std::vector<char> bytes = file_bytes("spectrum.cdf");
  double ours = 0, plain = 0, synced = 0;
  for (auto _ : state) {
    fs::remove("spectrum.cdf");
    const auto t = Clock::now();
    bench::run_commands(*d, line);
    const double a = seconds_since(t);
    plain += plain_write("plain.cdf", bytes);
    synced += synced_write("synced.cdf", bytes);
    ours += a;
    state.SetIterationTime(a);
  }
  if (file_bytes("spectrum.cdf").size() != bytes.size()) state.SkipWithError("the file differs in size from the first one");
  report(state, ours, plain, bytes.size(), synced);
}

void BM_SaveRump(benchmark::State& state, const char* base) {
  Folder folder(base);
  auto d = lab_system();
  bench::run_commands(*d, "tag 1\nsave rspec\n");
  const std::string first = "data/dsk0001/tag0001.rbs";
  const std::vector<char> bytes = file_bytes(first);
  double ours = 0, plain = 0, synced = 0;
  for (auto _ : state) {
    fs::remove(first);
    bench::run_commands(*d, "tag 1\n");
    const auto t = Clock::now();
    bench::run_commands(*d, "save rspec\n");
    const double a = seconds_since(t);
    plain += plain_write("plain.rbs", bytes);
    synced += synced_write("synced.rbs", bytes);
    ours += a;
    state.SetIterationTime(a);
  }
  if (file_bytes(first).size() != bytes.size()) state.SkipWithError("the file differs in size from the first one");
  report(state, ours, plain, bytes.size(), synced);
}

// A .cdf file of the counts in a channel encoding, as the record format lays it out.
void write_cdf(const char* path, const std::vector<uint16_t>& ch, uint32_t mode) {
  FILE* f = std::fopen(path, "wb");
  RecordOut rec;
  begin_record(rec);
  put_u32(rec, COMPRESSED_MAGIC);
  put_u32(rec, kRumpVersion);
  std::fwrite(rec.bytes, 1, frame_record(rec, REC_ID), f);
  begin_record(rec);
  put_u32(rec, mode);
  put_u32(rec, kChannels);
  std::fwrite(rec.bytes, 1, frame_record(rec, REC_DATA_HEADER), f);
  uint8_t block[kMaxPayloadBytes];
  for (int32_t start = 0; start < kChannels; start += kBlockChannels) {
    const int n = std::min(kChannels - start, kBlockChannels);
    begin_record(rec);
    put_bytes(rec, block, encode_block(mode, ch.data() + start, n, block));
    std::fwrite(rec.bytes, 1, frame_record(rec, REC_DATA), f);
  }
  std::fclose(f);
}

// Reads the file with the command line into the array back, against fread of its bytes.
void read_back(benchmark::State& state, Daq& d, const std::string& line, const std::string& path, const char* source) {
  std::vector<char> bytes = file_bytes(path);
  double ours = 0, plain = 0;
  for (auto _ : state) {
    const auto t = Clock::now();
    bench::run_commands(d, line);
    const double a = seconds_since(t);
    plain += plain_read(path, bytes);
    ours += a;
    state.SetIterationTime(a);
  }
  if (!same_channels(d, "back", source)) state.SkipWithError("read back differs");
  report(state, ours, plain, bytes.size());
}

void BM_Get(benchmark::State& state, uint32_t mode, const char* base) {
  Folder folder(base);
  auto d = lab_system();
  write_cdf("spectrum.cdf", counts(), mode);
  read_back(state, *d, "get back replace spectrum.cdf\n", "spectrum.cdf", "counts");
}

void BM_ReadRump(benchmark::State& state, const char* base) {
  Folder folder(base);
  auto d = lab_system();
  bench::run_commands(*d, "tag 1\nsave rspec\n");
  read_back(state, *d, "read back replace data/dsk0001/tag0001.rbs\n", "data/dsk0001/tag0001.rbs", "rspec");
}

const bool kRegistered = [] {
  const std::pair<const char*, const char*> places[] = {{"disk", "/var/tmp"}, {"shm", "/dev/shm"}};
  for (auto [fs_name, base] : places) {
    const std::string on = std::string("/") + fs_name;
    auto add = [](const std::string& name, auto fn, auto... args) {
      benchmark::RegisterBenchmark(name.c_str(), fn, args...)->UseManualTime()->Unit(benchmark::kMicrosecond);
    };
    add("BM_Write/counts" + on, BM_Write, "counts", base);
    add("BM_Write/noise" + on, BM_Write, "noise", base);
    add("BM_SaveRump" + on, BM_SaveRump, base);
    for (uint32_t mode : {0u, 1u, 2u}) add("BM_Get/" + std::to_string(mode) + on, BM_Get, mode, base);
    add("BM_ReadRump" + on, BM_ReadRump, base);
  }
  return true;
}();

}  // namespace
}  // namespace daq
