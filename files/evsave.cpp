// The event-file save: every event buffer (types 10 to 999) goes to its numbered text file
// in the event directory of the current disk, the auxiliary arrays of types 6 and 7 go
// alongside, and what was written is cleared. Runs from the idle poll when a buffer is full
// (with the acquisition stopped around it) and from "save *".
#include <cerrno>
#include <cstring>
#include <string>

#include "app/daq.h"
#include "files/event_file.h"
#include "files/file_names.h"
#include "files/files.h"
#include "files/run_log.h"
#include "files/safe_file.h"
#include "files/text_spectrum.h"
#include "store/array_marks.h"
#include "platform/peer_file.h"

namespace daq {

namespace {

// The count cannot claim more words than the buffer holds.
uint32_t word_count(const ArrayDescriptor& a) {
  const uint32_t n = a.data[0];
  return n > static_cast<uint32_t>(a.length - 1) ? static_cast<uint32_t>(a.length - 1) : n;
}

HostPath sequence_path(int disk, const char* name, int sequence) {
  char tail[24];
  std::snprintf(tail, sizeof tail, ".%03d", sequence);
  return event_path(disk, (std::string(name) + tail).c_str());
}

void write_both(Daq& d, RunLog& log, const char* fmt, const char* a) {
  std::fprintf(d.out(), fmt, a);
  log.printf(fmt, a);
}

// Keeps what failed for the message of the idle poll and the next start; returns number.
int failed(Daq& d, int number, const ArrayDescriptor& a, const std::string& file, const std::string& reason) {
  d.files.evsave_failure = {a.name, file, reason};
  return number;
}

// Opens a new file for an array, never over an existing one. 0, or the failure number with
// its message.
int create_event_file(Daq& d, const ArrayDescriptor& a, const HostPath& found, SafeFile& out) {
  if (!found.ok()) {
    report_clash(d.out(), "evsave", found);
    return failed(d, 4, a, found.clash, "names differ only in case");
  }
  const std::string& path = found.path;
  if (out.open(path)) return 0;  // never over an existing file
  if (out.error() == EEXIST) {
    std::fprintf(d.out(), "\nERROR(evsave): File %s already exists.\n", path.c_str());
    return failed(d, 3, a, path, "the file already exists");
  }
  std::fprintf(d.out(), "\nERROR(evsave): Cannot open %s", path.c_str());
  report_system_error(d.out(), out.error());
  return failed(d, 4, a, path, peer_error_text(out.error()));
}

// Puts a written file in place; false, with a message, when not all of it reached the disk
// (nothing is then left under its name, and the words are kept in memory).
bool commit_event_file(Daq& d, const ArrayDescriptor& a, SafeFile& out, int& failure) {
  if (out.commit()) return true;
  int e = out.error();
  if (e == EEXIST) {
    std::fprintf(d.out(), "\nERROR(evsave): File %s already exists.\n", out.path().c_str());
    failure = failed(d, 3, a, out.path(), "the file already exists");
    return false;
  }
  std::fprintf(d.out(), "\nERROR(evsave): Bad write to %s", out.path().c_str());
  std::fprintf(d.out(), "\n             Error %d (%s)\n", e, peer_error_text(e));
  failure = failed(d, 4, a, out.path(), peer_error_text(e));
  return false;
}

// Announces a file about to be written and stamps the time, on the output (verbose) and in
// the log. The log is left open for the caller's summary.
std::tm announce(Daq& d, RunLog& log, const ArrayDescriptor& a, const std::string& path) {
  bool verbose = d.interp.verbose != 0;
  std::tm now = wall_clock(d);
  if (verbose) std::fprintf(d.out(), "\nDEBUG(save) time %02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
  if (!log.is_open()) warn_no_run_log(d.out(), log);
  log.printf("\nSaving %s as file %s.", a.name, path.c_str());
  log.printf("\nDEBUG(save) time %02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
  return now;
}

// Counters of "ev_route": 0 for an empty value, 1 + b for the single bit 2^b, 13 otherwise.
int route_counter(uint16_t word) {
  unsigned k = word & 0x0FFFu;
  if (k == 0) return 0;
  if ((k & (k - 1)) == 0) return 1 + __builtin_ctz(k);
  return 13;
}

int save_event_buffer(Daq& d, ArrayDescriptor& a, int& last_sequence, FolderSyncs& syncs) {
  Files& files = d.files;
  HostPath found = sequence_path(files.current_disk, a.name, a.type);
  if (a.type > kLastEventBuffer) {
    std::fputs("\nERROR(evsave): Type > 999.\n", d.out());
    return failed(d, 3, a, found.path, "its type (the file's number) is above 999");
  }
  const std::string& path = found.path;
  if (d.interp.verbose) std::fprintf(d.out(), "\nSaving %s as file %s.", a.name, path.c_str());
  SafeFile out(&d.platform);
  out.sync_folder_with(&syncs);
  if (int failure = create_event_file(d, a, found, out)) return failure;
  FILE* f = out.file();
  last_sequence = a.type;
  RunLog log(files.current_disk, d.out());
  std::tm now = announce(d, log, a, path);

  write_event_words(f, d, a, now);
  const bool has_words = a.data && a.length > 0;
  const uint32_t n = has_words ? word_count(a) : 0;

  bool routes = std::strcmp(a.name, "ev_route") == 0;
  int counters[14] = {};
  bool has_data = false;
  int adc = 0;
  for (uint32_t j = 1; has_words && j <= n; ++j) {
    uint16_t word = a.data[j];
    if (word & 0x0FFF) {
      has_data = true;
      adc = (word >> 12) & 7;
    }
    if (routes) counters[route_counter(word)]++;
  }
  int failure = 0;
  if (!commit_event_file(d, a, out, failure)) return failure;
  // Only what is safely on disk is cleared (the count, word 0, included).
  for (uint32_t j = 0; has_words && j <= n; ++j) a.data[j] = 0;
  a.type++;

  char summary[256];
  if (routes) {
    std::snprintf(summary, sizeof summary,
                  "\nDEBUG(save) ev_route \n%06d\n%06d:%06d:%06d:%06d:%06d:%06d\n%06d:%06d:%06d:%06d:%06d:%06d\n%06d",
                  counters[0], counters[1], counters[2], counters[3], counters[4], counters[5], counters[6],
                  counters[7], counters[8], counters[9], counters[10], counters[11], counters[12], counters[13]);
    write_both(d, log, "%s", summary);
  }
  if (!has_data) {
    std::snprintf(summary, sizeof summary, "\nDEBUG(save) WARNING, file %s contains all 0's", path.c_str());
    write_both(d, log, "%s", summary);
  } else if (!routes) {
    std::snprintf(summary, sizeof summary, "\nDEBUG(save) File %s contains data from adc %d", path.c_str(), adc);
    write_both(d, log, "%s", summary);
  }
  return 0;
}

int save_auxiliary(Daq& d, ArrayDescriptor& a, int sequence, FolderSyncs& syncs) {
  Files& files = d.files;
  HostPath found = sequence_path(files.current_disk, a.name, sequence);
  const std::string& path = found.path;
  if (d.interp.verbose) std::fprintf(d.out(), "\nSaving %s as file %s.", a.name, path.c_str());
  SafeFile out(&d.platform);
  out.sync_folder_with(&syncs);
  if (int failure = create_event_file(d, a, found, out)) return failure;
  std::tm now;
  {
    RunLog log(files.current_disk, d.out());
    now = announce(d, log, a, path);
  }
  int32_t count = a.data ? a.length : 0;
  write_text_header(out.file(), {static_cast<uint16_t>(files.current_disk), a.type, 0,
                                 static_cast<uint32_t>(count - 1), stamp_date(now), stamp_time(now)});
  write_text_values(out.file(), a.data, count);
  int failure = 0;
  if (!commit_event_file(d, a, out, failure)) return failure;
  if (a.type == kAuxCleared)
    for (int32_t i = 0; i < count; ++i) a.data[i] = 0;
  return 0;
}

}  // namespace

void write_event_words(FILE* f, const Daq& d, const ArrayDescriptor& a, const std::tm& now) {
  const bool has_words = a.data && a.length > 0;
  const uint32_t n = has_words ? word_count(a) : 0;
  write_text_header(f, {static_cast<uint32_t>(d.files.current_disk), a.type, 0, n, stamp_date(now), stamp_time(now)});
  if (has_words) write_text_values(f, a.data, static_cast<int32_t>(n + 1), (d.acq.flags & kHexEventFiles) != 0);
}

int evsave(Daq& d) {
  Store& s = d.store;
  FolderSyncs syncs;  // each folder written to is synced once, at the end
  int last_sequence = -1;
  for (int i = 0; i < s.array_count; ++i) {
    ArrayDescriptor& a = s.array_table[i];
    if (!a.live() || a.type <= kClearedOnSave) continue;
    if (int failure = save_event_buffer(d, a, last_sequence, syncs)) return failure;
  }
  if (last_sequence >= 0) {
    for (int i = 0; i < s.array_count; ++i) {
      ArrayDescriptor& a = s.array_table[i];
      if (!a.live() || (a.type != kAuxCleared && a.type != kAuxKept)) continue;
      if (int failure = save_auxiliary(d, a, last_sequence, syncs)) return failure;
    }
  }
  for (int i = 0; i < s.array_count; ++i) {
    ArrayDescriptor& a = s.array_table[i];
    if (a.live() && a.type == kClearedOnSave && a.data)
      for (int32_t j = 0; j < a.length; ++j) a.data[j] = 0;
  }
  mark_event_files_saved(d);
  d.files.evsave_pending = false;
  return 0;
}

bool event_buffers_saved_before_run(Daq& d) {
  Files& files = d.files;
  if (!files.evsave_pending || evsave(d) == 0) return true;
  const EventSaveFailure& f = files.evsave_failure;
  std::fprintf(d.console_out(), "\nERROR(a): No run started: event buffer %s still cannot be saved as %s: %s.\n",
               f.buffer.c_str(), f.file.c_str(), f.reason.c_str());
  return false;
}

}  // namespace daq
