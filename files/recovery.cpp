#include "files/recovery.h"

#include <strings.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// prefix<date>-<time>, or with "-2" ... when that exists already; "" when none can be made.
std::string make_recovery_folder(Daq& d, const std::string& prefix, RecoveryReport& r) {
  std::tm t = wall_clock(d);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  const std::string base = prefix + stamp;
  std::string why;
  for (int n = 1; n < 1000; ++n) {
    std::string path = base;
    if (n > 1) path += "-" + std::to_string(n);
    if (mkdir(path.c_str(), 0777) == 0) return path;
    if (errno != EEXIST) {
      make_folder(path, why);
      break;
    }
  }
  if (why.empty()) why = base + ": every name is taken";
  if (r.error.empty()) r.error = why;
  return "";
}

// The places tried in turn: data/ under the working folder, then the fallbacks (the home
// folder, /tmp).
std::vector<std::string> recovery_prefixes(const Files& files, RecoveryReport& r) {
  std::vector<std::string> prefixes;
  struct stat st;
  std::string why;
  if (stat("data", &st) == 0 || make_folder("data", why)) prefixes.push_back("data/recovery-");
  else if (r.error.empty()) r.error = why;
  for (std::string place : files.recovery_fallbacks) {
    if (place == "$HOME") {
      const char* home = std::getenv("HOME");
      if (!home || !*home) continue;
      place = home;
    }
    if (place.empty()) continue;
    if (place.back() != '/') place += '/';
    prefixes.push_back(place + "daq-recovery-");
  }
  return prefixes;
}

void note_failure(RecoveryReport& r, const std::string& path, int e) {
  // Only the first failure is kept in words, the others are counted. An error number of 0, as when
  // a writer gives up without one, is shown as EIO.
  if (r.failures++ == 0) r.error = path + ": " + std::strerror(e ? e : EIO);
}

// Writes a new file whole (never over anything) with write(FILE*) -> bool; false, noted in
// the report, when that cannot be done.
template <typename Write>
bool write_new_file(const std::string& path, RecoveryReport& r, FolderSyncs& syncs, Write write) {
  SafeFile out;
  out.sync_folder_with(&syncs);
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
bool write_event_file(Daq& d, const ArrayDescriptor& a, const std::string& path, RecoveryReport& r,
                      FolderSyncs& syncs) {
  return write_new_file(path, r, syncs, [&](FILE* f) {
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

namespace {

// Writes the arrays of left into folder; left keeps those that could not be written.
RecoveryPlace write_into(Daq& d, const std::string& folder, std::vector<int>& left, RecoveryReport& r) {
  Store& s = d.store;
  RecoveryPlace place{folder};
  FolderSyncs syncs;  // the folder is synced once, after its files
  std::string used, index;
  std::vector<int> failed;
  for (int i : left) {
    const ArrayDescriptor& a = s.array_table[i];
    std::string base = recovery_file_name(a.name, used);
    used += base + "\n";
    std::string file = base + (a.type == kRump ? ".rbs" : ".cdf");
    if (!write_new_file(folder + "/" + file, r, syncs, [&](FILE* f) { return write_rump_file(d, i, f) == 0; })) {
      failed.push_back(i);
      continue;
    }
    char line[160];
    std::snprintf(line, sizeof line, "%s %s %u %" PRId32 " %" PRIu64, file.c_str(), a.name, a.type, a.length,
                  total_counts(a));
    index += line;
    if (is_event_buffer(a.type)) {
      char tail[8];
      std::snprintf(tail, sizeof tail, ".%03u", a.type);
      if (write_event_file(d, a, folder + "/" + base + tail, r, syncs)) index += " " + base + tail;
    }
    index += "\n";
    place.arrays++;
  }
  if (place.arrays > 0)
    place.listed = write_new_file(folder + "/index.txt", r, syncs, [&](FILE* f) {
      return std::fwrite(index.data(), 1, index.size(), f) == index.size();
    });
  left.swap(failed);
  return place;
}

// The folder that holds path ("." for a name alone).
std::string parent_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

RecoveryReport write_recovery(Daq& d) {
  RecoveryReport r;
  Store& s = d.store;
  std::vector<int> left;
  for (int i = 0; i < s.array_count; ++i)
    if (has_counts(s.array_table[i])) left.push_back(i);
  if (left.empty()) return r;

  // The writers announce each file on the command output; here only the summary is shown.
  FILE* quiet = std::fopen("/dev/null", "w");
  FILE* saved_output = d.interp.current_output;
  if (quiet) d.interp.current_output = quiet;

  for (const std::string& prefix : recovery_prefixes(d.files, r)) {
    if (left.empty()) break;
    std::string folder = make_recovery_folder(d, prefix, r);
    if (folder.empty()) continue;
    RecoveryPlace place = write_into(d, folder, left, r);
    if (place.arrays == 0) {
      ::rmdir(folder.c_str());  // nothing went there (left as it is if anything did)
      continue;
    }
    sync_folder(parent_of(folder));  // the new folder's own name
    r.arrays += place.arrays;
    if (r.folder.empty()) r.folder = folder;
    r.places.push_back(place);
  }

  d.interp.current_output = saved_output;
  if (quiet) std::fclose(quiet);
  r.unwritten = static_cast<int>(left.size());
  return r;
}

std::string recovery_message(const RecoveryReport& r, const char* signal_name) {
  std::string text = "\n" + std::string(signal_name) + ": the session ends";
  if (r.places.empty() && r.unwritten == 0 && r.error.empty()) return text + "; no array holds counts.\n";
  bool first = true;
  for (const RecoveryPlace& p : r.places) {
    char part[600];
    std::snprintf(part, sizeof part, "%s%d array%s written to %s/ (%s)", first ? "; " : ", ", p.arrays,
                  first ? (p.arrays == 1 ? " is" : "s are") : (p.arrays == 1 ? "" : "s"), p.folder.c_str(),
                  p.listed ? "listed in index.txt" : "index.txt could not be written");
    text += part;
    first = false;
  }
  if (r.unwritten > 0)
    text += (first ? "; " : "; ") + std::to_string(r.unwritten) + " array" + (r.unwritten == 1 ? "" : "s") +
            " with counts could not be written anywhere";
  return text + ".\n";
}

}  // namespace daq
