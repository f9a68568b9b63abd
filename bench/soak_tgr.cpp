// The soak run: a long simulated run through tgr_oct99, run by hand (not part of the tests):
//
//   build/bench/soak_tgr [events, default 1e9] [folder, default a new one under /tmp]
//
// The laboratory sends ADC 0/1 pairs with tag words and singles on ADCs 2 to 4; the pairs are
// also recorded into the event buffers of vectors 90, 91 and 92. The system runs as a lab runs
// it: the start-up commands, then a script that waits with &delay while the run goes on, so
// full event buffers are saved from the idle poll of the wait; the clock is a manual one, so
// the run takes as long as the work does. A poller of this program watches every poll:
//  - the spectra are summed into 64-bit totals and cleared before a channel could overflow;
//  - each event file the system writes is read back (count, words, their ADC) and removed;
//    its name must never come twice (nothing is overwritten);
//  - the pairs a poll handled that did not reach an event buffer are counted as not recorded
//    (and checked against the system's own count of them);
//  - the resident memory is sampled.
// At the end every event the laboratory produced must be accounted for: per ADC, the
// histogrammed counts plus the FIFO overflow; per event buffer, the words in files plus
// those left in the buffer plus the words not recorded. The figures are printed; the exit
// status is 1 when a check fails.
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>
#include <string>

#include "acq/acq.h"
#include "app/daq.h"
#include "files/file_names.h"
#include "files/text_spectrum.h"
#include "session/command_loop.h"
#include "store/array_marks.h"
#include "platform/sim_lab.h"

using namespace daq;

namespace {

constexpr char kLab[] = R"(seed = 1999
fifo_depth = 4096
format = "8adc"
[[group]]
rate = 200000.0
tags = [0, 1, 2, 4, 8, 16]
members = [ { peaks = [ { centroid = 1200.0, width = 60.0 }, { centroid = 2600.0, width = 40.0 } ], background = 0.1 },
            { peaks = [ { centroid = 3000.0, width = 200.0 } ] } ]
[[source]]
adc = 2
rate = 500000.0
peaks = [ { centroid = 800.0, width = 20.0 } ]
[[source]]
adc = 3
rate = 500000.0
peaks = [ { centroid = 1800.0, width = 20.0 } ]
[[source]]
adc = 4
rate = 500000.0
background = 1.0
)";

constexpr int kBases[] = {0, 10, 20, 30, 40, 50};  // the tag groups of tgr_oct99
constexpr int kBuffers[] = {90, 91, 92};
constexpr int32_t kBufferLength = 32767;

std::string setup_commands() {
  std::string s = "disk 1\n";
  for (int b : kBases)
    for (int adc = 0; adc < 2; ++adc)
      s += "define a" + std::to_string(adc) + "_" + std::to_string(b) + " 4096\nvector " + std::to_string(b + adc) +
           " a" + std::to_string(adc) + "_" + std::to_string(b) + "\n";
  for (int adc = 2; adc <= 4; ++adc)
    s += "define s" + std::to_string(adc) + " 4096\nvector " + std::to_string(94 + adc) + " s" + std::to_string(adc) + "\n";
  for (int v : kBuffers)
    s += "define e" + std::to_string(v) + " " + std::to_string(kBufferLength) + " type 10\nvector " +
         std::to_string(v) + " e" + std::to_string(v) + "\n";
  return s + "loadint tgr_oct99\nsoak\ns\n";
}

long resident_kib() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

class Soak : public Poller {
 public:
  Soak(Daq& d, uint64_t target) : d_(d), target_(target) { d_.platform.add_poller(this); }
  ~Soak() override { d_.platform.remove_poller(this); }

  void poll_now() override {
    if (d_.routing.vector_map[kBuffers[2]] < 0) return;  // the start-up commands are not through yet
    SimLab& lab = *d_.acq.lab;
    const uint64_t sent0 = lab.sent(0);
    const uint64_t pairs = sent0 - last_sent0_;
    last_sent0_ = sent0;
    watch_buffers(pairs);
    if (++polls_ % 100 == 0) harvest();
    if (polls_ % 1000 == 0) {
      long kib = resident_kib();
      if (polls_ == 10000) rss_after_warmup_ = kib;
      if (polls_ >= 10000) rss_max_ = std::max(rss_max_, kib);
      scan_output();
    }
    if (!stopping_ && lab.sent_total() >= target_) {
      stopping_ = true;
      d_.platform.note_interrupt();  // Ctrl-C: the waiting script ends, the keyboard stops the run
    }
  }

  // Sums every spectrum into the totals of its ADC and clears it.
  void harvest() {
    for (int b : kBases)
      for (int adc = 0; adc < 2; ++adc) counted_[adc] += take(b + adc);
    for (int adc = 2; adc <= 4; ++adc) counted_[adc] += take(94 + adc);
  }

  bool report(double seconds) {
    harvest();
    scan_output();
    SimLab& lab = *d_.acq.lab;
    const uint64_t lost = lab.card().lost();
    const uint64_t produced = lab.sent_total() + lost;
    uint64_t counted = 0;
    for (uint64_t c : counted_) counted += c;
    bool ok = true;
    std::printf("soak run through tgr_oct99\n");
    std::printf("  events produced        %" PRIu64 " (%.0f simulated seconds, %.0f s of work, %.2f M events/s)\n",
                produced, d_.platform.clock.seconds(), seconds, produced / seconds / 1e6);
    std::printf("  histogrammed           %" PRIu64 "\n", counted);
    std::printf("  FIFO overflow          %" PRIu64 "\n", lost);
    for (int adc = 0; adc <= 4; ++adc) {
      bool match = counted_[adc] == lab.sent(adc);
      ok &= match;
      std::printf("  ADC %d: sent %" PRIu64 ", histogrammed %" PRIu64 "%s\n", adc, lab.sent(adc), counted_[adc],
                  match ? "" : "  MISMATCH");
    }
    ok &= counted + lost == produced;
    for (int i = 0; i < 3; ++i) {
      const ArrayDescriptor& a = buffer(i);
      const uint64_t left = a.data[0];
      const uint64_t total = recorded_[i] + left + not_recorded_[i];
      // The system's own count of the words a full buffer had no room for, against this one.
      const uint64_t counted_by_system = d_.acq.words_not_recorded[d_.routing.vector_map[kBuffers[i]]];
      bool match = total == lab.sent(0) && counted_by_system == not_recorded_[i];
      ok &= match;
      std::printf("  buffer %d: %" PRIu64 " words in %" PRIu64 " event files, %" PRIu64 " left in the buffer, %" PRIu64
                  " not recorded (%.2f %%; the system counted %" PRIu64 ")%s\n",
                  kBuffers[i], recorded_[i], files_[i], left, not_recorded_[i],
                  100.0 * not_recorded_[i] / std::max<uint64_t>(1, lab.sent(0)), counted_by_system,
                  match ? "" : "  MISMATCH");
    }
    std::printf("  event files: %" PRIu64 " names, %" PRIu64 " written twice, %" PRIu64 " unreadable; %d disks\n", names_,
                overwritten_, damaged_, d_.files.current_disk);
    std::printf("  error messages         %" PRIu64 "\n", errors_);
    std::printf("  resident memory        %ld KiB after warm-up, %ld KiB at most (+%ld KiB)\n", rss_after_warmup_,
                rss_max_, rss_max_ - rss_after_warmup_);
    ok &= overwritten_ == 0 && damaged_ == 0 && errors_ == 0;
    ok &= rss_max_ - rss_after_warmup_ < 1024;
    std::printf("%s\n", ok ? "every event accounted for" : "CHECK FAILED");
    return ok;
  }

 private:
  const ArrayDescriptor& buffer(int i) const {
    return d_.store.array_table[d_.routing.vector_map[kBuffers[i]]];
  }
  ArrayDescriptor& buffer(int i) { return d_.store.array_table[d_.routing.vector_map[kBuffers[i]]]; }

  uint64_t take(int vector) {
    ArrayDescriptor& a = d_.store.array_table[d_.routing.vector_map[vector]];
    uint64_t sum = 0;
    for (int32_t c = 0; c < a.length; ++c) {
      sum += a.data[c];
      a.data[c] = 0;
    }
    return sum;
  }

  // The pairs of one poll went into each buffer, unless it was full. A save between two
  // polls (the sequence number moved on) wrote what the buffer held at the last one.
  void watch_buffers(uint64_t pairs) {
    bool sequence_ended = false;
    for (int i = 0; i < 3; ++i) {
      ArrayDescriptor& a = buffer(i);
      uint64_t base = last_count_[i];
      if (a.type != last_type_[i]) {
        check_file(i, last_type_[i], last_count_[i]);
        base = 0;
      }
      not_recorded_[i] += pairs - (a.data[0] - base);
      last_count_[i] = a.data[0];
      last_type_[i] = a.type;
      sequence_ended |= a.type > kLastEventBuffer;
    }
    if (sequence_ended) next_disk();
  }

  // Reads an event file back: its count, and words of the buffer's ADC (the tag words of 92
  // are any 12-bit values).
  void check_file(int i, int sequence, uint64_t expected) {
    char tail[8];
    std::snprintf(tail, sizeof tail, ".%03d", sequence);
    std::string path = event_dir(d_.files.current_disk).path + "/e" + std::to_string(kBuffers[i]) + tail;
    // One mark per file name (disk, buffer, sequence): kept small, so that the memory figure
    // is the system's.
    size_t mark = (static_cast<size_t>(d_.files.current_disk) * 3 + i) * 1000 + sequence;
    if (seen_.size() <= mark) seen_.resize(mark + 1000, false);
    if (seen_[mark]) ++overwritten_;
    seen_[mark] = true;
    ++names_;
    std::string bytes;
    TextSpectrum file;
    bool ok = read_whole_file(path, bytes) && parse_text_spectrum(bytes.data(), bytes.size(), file) == TextError::none;
    ok = ok && file.values[0] == expected && file.values.size() == expected + 1 && file.header.tag == uint32_t(sequence);
    for (size_t k = 1; ok && k < file.values.size(); ++k)
      if (kBuffers[i] != 92 && ((file.values[k] >> 12) & 7) != kBuffers[i] - 90) ok = false;
    if (!ok) ++damaged_;
    recorded_[i] += ok ? expected : 0;
    files_[i]++;
    std::filesystem::remove(path);
  }

  // The sequence of the event files ends at 999: the next files go to a new disk, as an
  // operator would carry on (disk N + 1, the buffers defined afresh).
  void next_disk() {
    int disk = d_.files.current_disk + 1;
    std::filesystem::create_directories(disk_dir(disk).path);
    std::filesystem::create_directories(event_dir(disk).path);
    d_.files.current_disk = static_cast<int16_t>(disk);
    for (int k = 0; k < 3; ++k) {
      buffer(k).type = kFirstEventBuffer;
      last_type_[k] = kFirstEventBuffer;
    }
  }

  void scan_output() {
    std::fflush(d_.console_out());
    const std::string& out = d_.platform.console.captured();
    for (size_t at = out.find("ERROR"); at != std::string::npos; at = out.find("ERROR", at + 1)) {
      if (errors_++ < 5) std::fprintf(stderr, "%s\n", out.substr(at, 120).c_str());
    }
    d_.platform.console.clear_captured();
  }

  Daq& d_;
  uint64_t target_;
  bool stopping_ = false;
  uint64_t polls_ = 0;
  uint64_t last_sent0_ = 0;
  uint64_t last_count_[3] = {};
  int last_type_[3] = {kFirstEventBuffer, kFirstEventBuffer, kFirstEventBuffer};
  uint64_t counted_[8] = {};
  uint64_t recorded_[3] = {}, not_recorded_[3] = {}, files_[3] = {};
  std::vector<bool> seen_;
  uint64_t names_ = 0;
  uint64_t overwritten_ = 0, damaged_ = 0, errors_ = 0;
  long rss_after_warmup_ = 0, rss_max_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const uint64_t target = argc > 1 ? static_cast<uint64_t>(std::strtod(argv[1], nullptr)) : 1000000000ull;
  std::string folder;
  if (argc > 2) {
    folder = argv[2];
    std::filesystem::create_directories(folder);
  } else {
    char pattern[] = "/tmp/daq-soak-XXXXXX";
    folder = mkdtemp(pattern);
  }
  std::filesystem::current_path(folder);
  std::filesystem::create_directories("data");
  std::ofstream("soak.daq") << "a\n;loop\n&delay 1000\n&goto loop\n";

  auto d = std::make_unique<Daq>();
  d->platform.console.open_text(setup_commands());
  d->platform.clock.set_manual();
  d->interp.ipl_done = true;
  std::string error;
  if (!acq_use_lab_text(*d, kLab, error)) {
    std::fprintf(stderr, "soak: %s\n", error.c_str());
    return 1;
  }
  Soak soak(*d, target);
  auto start = std::chrono::steady_clock::now();
  command_loop(*d, &d->platform.console, d->console_out());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  bool ok = soak.report(seconds);
  std::printf("  folder %s\n", folder.c_str());
  release_arrays(*d);
  return ok ? 0 : 1;
}
