/*
 * Tries to write every array that holds counts to a new folder under data, with an index of what
 * was saved. write_recovery goes through the array table; each such array gets a spectrum file, an
 * event buffer also its event file, and index.txt comes last. All files pass through
 * write_new_file, so nothing existing is overwritten and failures collect in the RecoveryReport.
 * One failed file does not stop the rest. Nothing here clears a buffer.
 */
#include "files/recovery.h"

#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "app/daq.h"
#include "files/file_names.h"
#include "files/files.h"
#include "files/rump_file.h"
#include "files/safe_file.h"
#include "files/text_spectrum.h"

namespace daq {

namespace {

bool has_counts(const ArrayDescriptor& a) {
  if (!a.live() || !a.data || a.type == kDefinition) return false;
  for (int32_t i = 0; i < a.length; ++i)
    if (a.data[i]) return true;
  return false;
}

bool make_folder(const std::string& path, std::string& error) {
  if (mkdir(path.c_str(), 0777) == 0) return true;
  error = path + ": " + std::strerror(errno);
  return false;
}

// data/recovery-<date>-<time>, or with "-2" ... when that exists already.
bool make_recovery_folder(Daq& d, RecoveryReport& r) {
  struct stat st;
  if (stat("data", &st) != 0 && !make_folder("data", r.error)) return false;
  std::tm t = wall_clock(d);
  char base[64];
  std::snprintf(base, sizeof base, "data/recovery-%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  for (int n = 1; n < 1000; ++n) {
    std::string path = base;
    if (n > 1) path += "-" + std::to_string(n);
    // mkdir tests and claims the name in one step, so a folder made meanwhile by another process
    // just moves the loop on to the next number, up to -999.
    if (mkdir(path.c_str(), 0777) == 0) {
      r.folder = path;
      return true;
    }
    if (errno != EEXIST) return make_folder(path, r.error);
  }
  r.error = std::string(base) + ": every name is taken";
  return false;
}

void note_failure(RecoveryReport& r, const std::string& path, int e) {
  // Only the first failure is kept in words, the others are counted. An error number of 0, as when
  // a writer gives up without one, is shown as EIO.
  if (r.failures++ == 0) r.error = path + ": " + std::strerror(e ? e : EIO);
}

// Writes a new file whole (never over anything) with write(FILE*) -> bool; false, noted in
// the report, when that cannot be done.
template <typename Write>
bool write_new_file(const std::string& path, RecoveryReport& r, Write write) {
  SafeFile out;
  if (!out.open(path)) {
    note_failure(r, path, out.error());
    return false;
  }
  if (!write(out.file()) || !out.commit()) {
    note_failure(r, path, out.error());
    return false;
  }
  return true;
}

// The event file of a buffer, as the event-file save writes it: its count, then its words.
bool write_event_file(Daq& d, const ArrayDescriptor& a, const std::string& path, RecoveryReport& r) {
  return write_new_file(path, r, [&](FILE* f) {
    write_event_words(f, d, a, wall_clock(d));
    return true;
  });
}

}  // namespace

std::string recovery_file_name(const char* array_name, const std::string& used_names) {
  std::string name;
  for (const char* p = array_name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    // A leading point becomes "_", so ".x" gives "_x" and no name is hidden or "..". "~" is
    // replaced too, so the numbered names below cannot equal a name taken straight from an array.
    bool plain = std::isalnum(c) || c == '-' || c == '_' || c == '+' || (c == '.' && !name.empty());
    name += plain ? static_cast<char>(c) : '_';
  }
  if (name.empty()) name = "_";
  // used_names: every name given so far, each followed by a newline.
  auto taken = [&](const std::string& candidate) {
    for (size_t at = 0; at < used_names.size();) {
      size_t end = used_names.find('\n', at);
      if (end == std::string::npos) end = used_names.size();
      // Names that differ only in case clash on some file systems, so "EV1" after "ev1" becomes
      // "EV1~2".
      if (end - at == candidate.size() && strncasecmp(used_names.data() + at, candidate.data(), candidate.size()) == 0)
        return true;
      at = end + 1;
    }
    return false;
  };
  if (!taken(name)) return name;
  for (int n = 2;; ++n) {
    std::string candidate = name + "~" + std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
}

RecoveryReport write_recovery(Daq& d) {
  RecoveryReport r;
  Store& s = d.store;
  bool any = false;
  for (int i = 0; i < s.array_count; ++i) any |= has_counts(s.array_table[i]);
  if (!any || !make_recovery_folder(d, r)) return r;

  // The writers announce each file on the command output; here only the summary is shown.
  FILE* quiet = std::fopen("/dev/null", "w");
  FILE* saved_output = d.interp.current_output;
  if (quiet) d.interp.current_output = quiet;

  std::string used, index;
  for (int i = 0; i < s.array_count; ++i) {
    const ArrayDescriptor& a = s.array_table[i];
    if (!has_counts(a)) continue;
    std::string base = recovery_file_name(a.name, used);
    // The name is used up even if writing below fails, so no later array can get it.
    used += base + "\n";
    std::string file = base + (a.type == kRump ? ".rbs" : ".cdf");
    // A failed array is noted in the report and gets no index line; the loop goes on with the next
    // one.
    if (!write_new_file(r.folder + "/" + file, r, [&](FILE* f) { return write_rump_file(d, i, f) == 0; })) continue;
    char line[160];
    std::snprintf(line, sizeof line, "%s %s %u %" PRId32 " %" PRIu64, file.c_str(), a.name, a.type, a.length,
                  total_counts(a));
    index += line;
    if (is_event_buffer(a.type)) {
      char tail[8];
      std::snprintf(tail, sizeof tail, ".%03u", a.type);
      if (write_event_file(d, a, r.folder + "/" + base + tail, r)) index += " " + base + tail;
    }
    index += "\n";
    r.arrays++;
  }

  // The output goes back before quiet is closed, so nothing can print to a closed stream.
  d.interp.current_output = saved_output;
  if (quiet) std::fclose(quiet);

  // The index comes after the loop, so it lists only files already in place.
  write_new_file(r.folder + "/index.txt", r,
                 [&](FILE* f) { return std::fwrite(index.data(), 1, index.size(), f) == index.size(); });
  return r;
}

}  // namespace daq
