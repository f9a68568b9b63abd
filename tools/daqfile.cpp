// daqfile: looks at the system's spectrum files outside the system.
//
//   daqfile show  FILE   header and a summary of the channels
//   daqfile check FILE   every record and checksum; exit status 1 on a damaged file
//   daqfile csv   FILE   the channels as CSV (channel,counts)
//   daqfile export -o OUT PATH ...   a run's files into one HDF5 file (or its spectra as
//                        CSV or JSON); see export/run_export.h
//
// FILE is a RUMP file (.rbs), a compressed file (.cdf) or a text spectrum. An event file (a
// name ending in three digits, as the event-file save names them: ev.010) is shown as its
// count, its words and the ADCs they come from; check reads every word; csv gives each word
// as adc,value. Its words are read as "%08u" fields, or as "%04x" where that is what reads
// the whole file (the file does not say which); "hex" after FILE reads them as "%04x".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "export/export_command.h"
#include "files/event_file.h"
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
  std::fputs("usage: daqfile show|check|csv FILE [hex]\n       daqfile export [-f] -o OUT.h5|OUT.csv|OUT.json PATH ...\n", stderr);
  return 2;
}

// A name as the event-file save gives one: a point and three digits at its end.
bool event_file_name(const std::string& path) {
  const size_t n = path.size();
  return n >= 4 && path[n - 4] == '.' && std::isdigit(static_cast<unsigned char>(path[n - 3])) &&
         std::isdigit(static_cast<unsigned char>(path[n - 2])) && std::isdigit(static_cast<unsigned char>(path[n - 1]));
}

// An auxiliary array saved beside the event buffers (type 6 or 7 in the second field of its
// header) has an event file's name but holds a spectrum.
// Opened without waiting and read only when it is a plain file: a FIFO without a writer
// would hold daqfile for ever (the event-file reader then refuses it as not a file).
bool auxiliary_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  char head[128] = "";
  ssize_t got = 0;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) got = ::read(fd, head, sizeof head - 1);
  ::close(fd);
  head[got > 0 ? got : 0] = '\0';
  unsigned disk = 0, type = 0;
  return std::sscanf(head, "%u %u", &disk, &type) == 2 && (type == 6 || type == 7);
}

// A FIFO, a device or a socket: a spectrum file is read whole, and such a file would be
// waited on or read without end, so it is refused before it is opened.
bool special_file(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

int event_file(const std::string& command, const std::string& path, bool hex_only) {
  EventFile f;
  std::string error, decimal_error;
  WordForm form = WordForm::kHex;
  if (!hex_only && load_event_file(path, WordForm::kDecimal, f, decimal_error)) form = WordForm::kDecimal;
  else if (!load_event_file(path, WordForm::kHex, f, error)) {
    std::fprintf(stderr, "%s: damaged: %s\n", path.c_str(), hex_only ? error.c_str() : decimal_error.c_str());
    return 1;
  }
  if (command == "csv") {
    std::string out = "adc,value\n";
    char line[24];
    for (uint16_t w : f.words) {
      std::snprintf(line, sizeof line, "%u,%u\n", (w >> 12) & 7u, w & 0x0FFFu);
      out += line;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
  }
  if (command == "check") {
    std::printf("%s: sound event file, %zu words (%s)\n", path.c_str(), f.words.size(), word_form_name(form));
    return 0;
  }
  std::printf("event file, words as %s\n", word_form_name(form));
  if (f.header.numbers)
    std::printf("  disk %u, buffer number %u, count %u, date %u, time %u\n", f.header.disk, f.header.sequence,
                f.header.count, f.header.date, f.header.time);
  uint64_t per_adc[8] = {};
  uint64_t zero = 0;
  for (uint16_t w : f.words) {
    ++per_adc[(w >> 12) & 7];
    zero += (w & 0x0FFF) == 0;
  }
  std::printf("words: %zu", f.words.size());
  const char* sep = ", ADCs seen: ";
  for (int adc = 0; adc < 8; ++adc)
    if (per_adc[adc]) {
      std::printf("%s%d (%llu)", sep, adc, static_cast<unsigned long long>(per_adc[adc]));
      sep = ", ";
    }
  if (zero) std::printf(", %llu with value 0", static_cast<unsigned long long>(zero));
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "export") == 0) return export_command(argc - 2, argv + 2);
  if (argc < 3) return usage();
  std::string command = argv[1];
  if (command != "show" && command != "check" && command != "csv") return usage();
  const bool hex = argc == 4 && std::strcmp(argv[3], "hex") == 0;
  if (argc > 4 || (argc == 4 && !hex)) return usage();
  if (hex || (event_file_name(argv[2]) && !auxiliary_file(argv[2]))) return event_file(command, argv[2], hex);
  if (special_file(argv[2])) {
    std::fprintf(stderr, "daqfile: cannot read %s: not a file\n", argv[2]);
    return 2;
  }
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
