// daqfile: looks at the system's spectrum files outside the system.
//
//   daqfile show  FILE   header and a summary of the channels
//   daqfile check FILE   every record and checksum; exit status 1 on a damaged file
//   daqfile csv   FILE   the channels as CSV (channel,count)
//
// FILE is a RUMP file (.rbs), a compressed file (.cdf) or a text spectrum or event file.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/file_report.h"
#include "files/text_spectrum.h"

namespace {

using namespace daq;

void summary(const SpectrumFile& s) {
  std::printf("%s spectrum file\n", s.kind.c_str());
  for (const std::string& line : s.lines) std::printf("  %s\n", line.c_str());
  uint64_t sum = 0;
  size_t peak = 0, first = s.channels.size(), last = 0;
  for (size_t i = 0; i < s.channels.size(); ++i) {
    sum += s.channels[i];
    if (s.channels[i] > s.channels[peak]) peak = i;
    if (s.channels[i]) {
      if (first == s.channels.size()) first = i;
      last = i;
    }
  }
  std::printf("channels: %zu, total counts %llu", s.channels.size(), static_cast<unsigned long long>(sum));
  if (sum) std::printf(", counts in %zu to %zu, highest %u at %zu", first, last, s.channels[peak], peak);
  std::printf("\n");
}

int usage() {
  std::fputs("usage: daqfile show|check|csv FILE\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage();
  std::string command = argv[1];
  if (command != "show" && command != "check" && command != "csv") return usage();
  std::string bytes;
  if (!read_whole_file(argv[2], bytes)) {
    std::fprintf(stderr, "daqfile: cannot read %s: %s\n", argv[2], std::strerror(errno));
    return 2;
  }
  SpectrumFile s = inspect_spectrum_file(bytes);
  if (command == "show") {
    summary(s);
  } else if (command == "check") {
    if (s.damage.empty()) std::printf("%s: sound %s file, %zu channels\n", argv[2], s.kind.c_str(), s.channels.size());
  } else {
    if (s.damage.empty()) {
      std::printf("channel,counts\n");
      for (size_t i = 0; i < s.channels.size(); ++i) std::printf("%zu,%u\n", i, s.channels[i]);
    }
  }
  if (!s.damage.empty()) {
    std::fprintf(stderr, "%s: damaged: %s\n", argv[2], s.damage.c_str());
    return 1;
  }
  return 0;
}
