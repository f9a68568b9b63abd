// Writing and reading a 32767-channel spectrum in each channel encoding, against writing and
// reading the same number of bytes with plain fwrite/fread. Each iteration times both, so
// the counter "vs_plain" is the ratio measured in the same run (goal: at most 2).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "files/rump_format.h"

namespace {

using namespace daq;
using Clock = std::chrono::steady_clock;

constexpr int32_t kChannels = 32767;

// A spectrum as the lab sees one: a few peaks on a falling background, with counting noise.
std::vector<uint16_t> spectrum() {
  std::mt19937 rng(42);
  std::vector<uint16_t> ch(kChannels);
  for (int i = 0; i < kChannels; ++i) {
    double mean = 200 * std::exp(-i / 8000.0) + 3000 * std::exp(-std::pow((i - 9000) / 40.0, 2)) +
                  1500 * std::exp(-std::pow((i - 21000) / 90.0, 2));
    std::poisson_distribution<int> counts(mean + 1);
    ch[i] = static_cast<uint16_t>(counts(rng));
  }
  return ch;
}

std::string path() { return "/tmp/daq-files-bench-" + std::to_string(getpid()); }

void write_records(FILE* f, const std::vector<uint16_t>& ch, uint32_t mode) {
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
    int n = std::min(kChannels - start, kBlockChannels);
    begin_record(rec);
    put_bytes(rec, block, encode_block(mode, ch.data() + start, n, block));
    std::fwrite(rec.bytes, 1, frame_record(rec, REC_DATA), f);
  }
}

// Reads as the file reader does: the whole file into one buffer, each record checked and
// decoded where it lies.
bool read_records(FILE* f, std::vector<uint16_t>& ch) {
  uint8_t buffer[kSpectrumFileBytes];
  RecordReader records(f, buffer, sizeof buffer);
  RecordView rec;
  if (records.next(rec) != RecordError::none) return false;
  if (records.next(rec) != RecordError::none) return false;
  PayloadReader p = payload_of(rec);
  uint32_t mode = p.u32(), count = p.u32();
  ch.resize(count);
  for (uint32_t stored = 0; stored < count; stored += kBlockChannels) {
    if (records.next(rec) != RecordError::none) return false;
    int n = static_cast<int>(std::min<uint32_t>(count - stored, kBlockChannels));
    if (decode_block(mode, rec.payload(), rec.payload_bytes(), ch.data() + stored, n) != BlockError::none) return false;
  }
  return true;
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void BM_Write(benchmark::State& state) {
  uint32_t mode = static_cast<uint32_t>(state.range(0));
  std::vector<uint16_t> ch = spectrum();
  std::string file = path();
  FILE* f = std::fopen(file.c_str(), "wb");
  write_records(f, ch, mode);
  long bytes = std::ftell(f);
  std::fclose(f);
  std::vector<char> image(static_cast<size_t>(bytes), 1);
  FileBuffer buffer;
  double ours = 0, plain = 0;
  for (auto _ : state) {
    auto t = Clock::now();
    f = std::fopen(file.c_str(), "wb");
    use_file_buffer(f, buffer);
    write_records(f, ch, mode);
    std::fclose(f);
    double a = seconds_since(t);
    t = Clock::now();
    f = std::fopen(file.c_str(), "wb");
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
    double b = seconds_since(t);
    ours += a, plain += b;
    state.SetIterationTime(a);
  }
  std::remove(file.c_str());
  state.counters["vs_plain"] = ours / plain;
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

void BM_Read(benchmark::State& state) {
  uint32_t mode = static_cast<uint32_t>(state.range(0));
  std::vector<uint16_t> ch = spectrum(), back;
  std::string file = path();
  FILE* f = std::fopen(file.c_str(), "wb");
  write_records(f, ch, mode);
  long bytes = std::ftell(f);
  std::fclose(f);
  std::vector<char> image(static_cast<size_t>(bytes));
  double ours = 0, plain = 0;
  for (auto _ : state) {
    auto t = Clock::now();
    f = std::fopen(file.c_str(), "rb");
    bool ok = read_records(f, back);
    std::fclose(f);
    double a = seconds_since(t);
    t = Clock::now();
    f = std::fopen(file.c_str(), "rb");
    size_t got = std::fread(image.data(), 1, image.size(), f);
    std::fclose(f);
    double b = seconds_since(t);
    benchmark::DoNotOptimize(got);
    if (!ok || back != ch) state.SkipWithError("read back differs");
    ours += a, plain += b;
    state.SetIterationTime(a);
  }
  std::remove(file.c_str());
  state.counters["vs_plain"] = ours / plain;
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

// Modes 0 (floats), 1 (words) and 2 (compressed differences).
BENCHMARK(BM_Write)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Read)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
