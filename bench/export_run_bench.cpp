// The export of a run (what daqfile export does: the files read, checked and written into one
// HDF5 file) against writing the same numbers with the HDF5 library directly, from memory, in
// the same layout, chunking and compression. The run is a lab's full disk: 150 spectra of
// 32767 channels as "save" writes them (text files), and 10^7 event words in the event files
// of a buffer of 32767 words. Each iteration times the export and then the direct write, so
// vs_direct is the ratio in one run, both in the same warm state (the files in the page cache).
//
//   BM_ExportRun   daqfile export -o run.h5 data/dsk0000 data/evt0000
#include <benchmark/benchmark.h>
#include <hdf5.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "export/run_export.h"
#include "files/text_spectrum.h"

namespace daq {
namespace {

using bench::Clock;
using bench::seconds_since;
namespace fs = std::filesystem;

constexpr int kSpectra = 150;
constexpr int32_t kChannels = 32767;
constexpr size_t kEventWords = 10'000'000;
constexpr size_t kWordsPerFile = 32766;  // a buffer of 32767 words: the count and its words

struct RunData {
  std::vector<std::vector<uint16_t>> spectra;
  std::vector<uint16_t> words;
};

// Spectra as the lab's: peaks on a falling background with counting noise; event words of
// two ADCs with 12-bit values.
RunData make_run() {
  std::mt19937 rng(7);
  RunData r;
  for (int s = 0; s < kSpectra; ++s) {
    std::vector<uint16_t> ch(kChannels);
    const double peak = 2000 + 150 * s;
    for (int i = 0; i < kChannels; ++i) {
      std::poisson_distribution<int> n(1 + 200 * std::exp(-i / 8000.0) + 3000 * std::exp(-std::pow((i - peak) / 40.0, 2)));
      ch[i] = static_cast<uint16_t>(std::min(n(rng), 65535));
    }
    r.spectra.push_back(std::move(ch));
  }
  std::normal_distribution<double> value(1500, 400);
  r.words.resize(kEventWords);
  for (size_t i = 0; i < kEventWords; ++i)
    r.words[i] = static_cast<uint16_t>(((i & 1) << 12) | (static_cast<unsigned>(std::abs(value(rng))) & 0x0fff));
  return r;
}

void write_file(const fs::path& path, const TextHeader& h, const uint16_t* values, int32_t n) {
  FILE* f = std::fopen(path.c_str(), "w");
  write_text_header(f, h);
  write_text_values(f, values, n);
  std::fclose(f);
}

// The disk and event folders of the run, written as the system writes them.
void write_run(const fs::path& data, const RunData& r) {
  fs::create_directories(data / "dsk0000");
  fs::create_directories(data / "evt0000");
  char name[32];
  for (int s = 0; s < kSpectra; ++s) {
    std::snprintf(name, sizeof name, "tag%04d.dat", s);
    write_file(data / "dsk0000" / name, {0, static_cast<uint32_t>(s), 0, kChannels - 1, 1270103, 221320},
               r.spectra[s].data(), kChannels);
  }
  std::vector<uint16_t> buffer(kWordsPerFile + 1);
  uint32_t sequence = 10;
  for (size_t at = 0; at < r.words.size(); at += kWordsPerFile, ++sequence) {
    const size_t n = std::min(kWordsPerFile, r.words.size() - at);
    buffer[0] = static_cast<uint16_t>(n);
    std::copy(r.words.begin() + at, r.words.begin() + at + n, buffer.begin() + 1);
    std::snprintf(name, sizeof name, "ev.%03u", sequence);
    write_file(data / "evt0000" / name, {0, sequence, 0, static_cast<uint32_t>(n), 1270103, 221320}, buffer.data(),
               static_cast<int32_t>(n + 1));
  }
}

// One 1-D dataset with the export's chunking and compression.
void direct_dataset(hid_t at, const char* name, hid_t file_type, hid_t memory_type, const void* data, size_t n) {
  const hsize_t dims[1] = {n};
  const hsize_t chunk[1] = {n < 65536 ? n : 65536};
  hid_t space = H5Screate_simple(1, dims, nullptr);
  hid_t plist = H5Pcreate(H5P_DATASET_CREATE);
  H5Pset_chunk(plist, 1, chunk);
  H5Pset_shuffle(plist);
  H5Pset_deflate(plist, 4);
  hid_t d = H5Dcreate2(at, name, file_type, space, H5P_DEFAULT, plist, H5P_DEFAULT);
  H5Dwrite(d, memory_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, data);
  H5Dclose(d);
  H5Pclose(plist);
  H5Sclose(space);
}

// The same numbers written straight from memory: the spectra, the words, their ADCs and values.
void write_direct(const std::string& path, const RunData& r) {
  hid_t f = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  hid_t disk = H5Gcreate2(f, "dsk0000", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  hid_t spectra = H5Gcreate2(disk, "spectra", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  char name[32];
  for (int s = 0; s < kSpectra; ++s) {
    std::snprintf(name, sizeof name, "tag%04d.dat", s);
    direct_dataset(spectra, name, H5T_STD_U16LE, H5T_NATIVE_UINT16, r.spectra[s].data(), kChannels);
  }
  hid_t ev = H5Gcreate2(disk, "ev", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  std::vector<uint8_t> adc(r.words.size());
  std::vector<uint16_t> value(r.words.size());
  for (size_t i = 0; i < r.words.size(); ++i) {
    adc[i] = static_cast<uint8_t>((r.words[i] >> 12) & 7);
    value[i] = static_cast<uint16_t>(r.words[i] & 0x0fff);
  }
  direct_dataset(ev, "words", H5T_STD_U16LE, H5T_NATIVE_UINT16, r.words.data(), r.words.size());
  direct_dataset(ev, "adc", H5T_STD_U8LE, H5T_NATIVE_UINT8, adc.data(), adc.size());
  direct_dataset(ev, "value", H5T_STD_U16LE, H5T_NATIVE_UINT16, value.data(), value.size());
  H5Gclose(ev);
  H5Gclose(spectra);
  H5Gclose(disk);
  H5Fclose(f);
}

void BM_ExportRun(benchmark::State& state) {
  const fs::path dir = fs::path("/var/tmp") / ("daq-export-bench-" + std::to_string(getpid()));
  const RunData r = make_run();
  write_run(dir / "data", r);
  const std::vector<std::string> paths = {(dir / "data/dsk0000").string(), (dir / "data/evt0000").string()};
  const std::string ours_out = (dir / "run.h5").string(), direct_out = (dir / "direct.h5").string();
  double ours = 0, direct = 0;
  for (auto _ : state) {
    fs::remove(ours_out);
    auto t = Clock::now();
    const RunFiles run = collect_run_files(paths);
    std::string error;
    if (!write_run_hdf5(run, ours_out, error) || !run.skipped.empty()) {
      state.SkipWithError(("export failed: " + error).c_str());
      break;
    }
    const double a = seconds_since(t);
    t = Clock::now();
    write_direct(direct_out, r);
    direct += seconds_since(t);
    ours += a;
    state.SetIterationTime(a);
  }
  state.counters["vs_direct"] = ours / direct;
  state.counters["h5_bytes"] = static_cast<double>(fs::exists(ours_out) ? fs::file_size(ours_out) : 0);
  state.counters["direct_bytes"] = static_cast<double>(fs::exists(direct_out) ? fs::file_size(direct_out) : 0);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (kEventWords + size_t{kSpectra} * kChannels)));
  fs::remove_all(dir);
}
BENCHMARK(BM_ExportRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)
    ->ReportAggregatesOnly(false);

}  // namespace
}  // namespace daq
