// The status of a run: its figures gathered from the tables, the screen made of them, the
// sampler behind the rates, and the status command.
#include "acq/status.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "acq/acq.h"
#include "acq/handlers.h"
#include "acq/primitives.h"
#include "acq/acq_commands.h"
#include "app/daq.h"
#include "files/file_names.h"
#include "lang/waits.h"

namespace daq {

namespace {

// Event words the buffer had no room for in this run.
uint64_t words_not_recorded(const Daq& d, int index) { return d.acq.words_not_recorded[index]; }

double seconds_now(const Daq& d) { return d.platform.clock.seconds(); }

// Per second between two readings; a count that went down (channels halved after an
// overflow, an array cleared) gives 0.
double rate_between(uint64_t before, uint64_t after, double seconds) {
  // The test on seconds also keeps the division below from a zero interval, as when a status is
  // taken at the very moment of the first sample.
  if (seconds <= 0 || after < before) return 0;
  return static_cast<double>(after - before) / seconds;
}

void collect_run(Daq& d, RunStatus& s) {
  const Acq& q = d.acq;
  s.running = q.acquiring;
  // A handler can be installed without a row of the table, and then has no name to show. With none
  // installed the name stays empty, which format_status turns into its own text.
  if (q.handler_installed) s.handler = q.handler_info ? q.handler_info->name : "(own routine)";
  s.description = q.handler_description;
  while (!s.description.empty() && (s.description.back() == '\n' || s.description.back() == ' '))
    s.description.pop_back();
  const double now_ticks = d.platform.clock.ticks();
  // Finished stretches are already in run_time; the one in progress is added here. With 40 s
  // accumulated and a start 5 s ago this gives 45.
  s.live_time = q.run_time + (q.acquiring ? (now_ticks - q.run_start) / kTicksPerSecond : 0);
  const double end = q.acquiring ? now_ticks : q.run_ended;
  // Wall time counts from run_begun, which a restart after a buffer save does not move, so it
  // includes such pauses while live time does not. After a stop it stands still at run_ended. A
  // negative run_begun means there is no start to measure from.
  if (q.run_begun >= 0) s.wall_time = std::max(0.0, (end - q.run_begun) / kTicksPerSecond);
  s.events_read = q.events_read;
  // During a run the backend still holds losses that stop_run has not yet moved into events_lost,
  // so they are added for display without being taken.
  s.events_lost = q.events_lost + (q.acquiring && q.backend ? q.backend->lost_pending() : 0);
}

void collect_buffers(const Daq& d, RunStatus& s) {
  s.event_buffer_fill = d.acq.event_buffer_fill;
  for (int i = 0; i < d.store.array_count; ++i) {
    const ArrayDescriptor& a = d.store.array_table[i];
    if (!a.live() || !a.data || !is_event_buffer(a.type)) continue;
    BufferStatus b;
    b.name = a.name;
    b.type = a.type;
    b.words = a.data[0];
    // Word 0 of an event buffer holds the number of words stored, so one word of the length is not
    // available for events: a length of 8192 gives a capacity of 8191.
    b.capacity = a.length > 0 ? static_cast<uint32_t>(a.length - 1) : 0;
    b.not_recorded = words_not_recorded(d, i);
    s.buffers.push_back(b);
  }
}

void collect_disk(const Daq& d, RunStatus& s) {
  s.disk = d.files.current_disk;
  s.tag = d.files.current_tag;
  // The folder of the current disk is tried first, then data. If neither can be queried,
  // data_folder stays empty and format_status reports that instead of the free space.
  for (const std::string& folder : {disk_dir(s.disk).path, std::string("data")}) {
    struct statvfs v;
    if (statvfs(folder.c_str(), &v) == 0) {
      s.data_folder = folder;
      // Widened before multiplying: 2000000 blocks of 4096 bytes are already more than 32 bits can
      // hold.
      s.free_bytes = static_cast<uint64_t>(v.f_bavail) * v.f_frsize;
      return;
    }
  }
}

void collect_arrays(Daq& d, RunStatus& s) {
  // Maps an index of the array table to its row in s.arrays, so an array reached by several
  // vectors gets one row and its channels are summed once. Rows are kept as indices because
  // push_back may move the elements.
  int row_of[kMaxArrays];
  std::fill(std::begin(row_of), std::end(row_of), -1);
  for (int v = 0; v < kVectors; ++v) {
    const ArrayDescriptor* a = routed_array(d, v);
    if (!a || is_event_buffer(a->type) || a->type == kDefinition) continue;
    const int index = static_cast<int>(a - d.store.array_table);
    if (row_of[index] < 0) {
      row_of[index] = static_cast<int>(s.arrays.size());
      RoutedArrayStatus r;
      r.name = a->name;
      r.type = a->type;
      r.length = a->length;
      for (int32_t c = 0; c < a->length; ++c) {
        r.total += a->data[c];
        // The strict comparison keeps the lowest channel among equal counts, and an array of zeros
        // leaves largest_channel as it was.
        if (a->data[c] > r.largest_count) {
          r.largest_count = a->data[c];
          r.largest_channel = c;
        }
      }
      s.arrays.push_back(r);
    }
    s.arrays[row_of[index]].vectors.push_back(v);
  }

  // Rates between the two latest samples; within the first second, from the first sample to now.
  const StatusSampler& sampler = d.acq.sampler;
  // Without a run or a first sample there is nothing to compare, and the rates keep their initial
  // values.
  if (!d.acq.acquiring || !sampler.latest()) return;
  const CountSample* from = sampler.previous() ? sampler.previous() : sampler.latest();
  const CountSample* to = sampler.previous() ? sampler.latest() : nullptr;
  // Divides by the time really elapsed, since samples are taken at polls and not exactly on the
  // second. Totals of 5000 at 10.0 s and 5600 at 11.2 s give 500 per second.
  const double seconds = (to ? to->seconds : seconds_now(d)) - from->seconds;
  s.event_rate = rate_between(from->events_read, to ? to->events_read : d.acq.events_read, seconds);
  for (int index = 0; index < kMaxArrays; ++index) {
    if (row_of[index] < 0) continue;
    RoutedArrayStatus& r = s.arrays[row_of[index]];
    r.rate = rate_between(from->totals[index], to ? to->totals[index] : r.total, seconds);
  }
}

void collect_event_words(Daq& d, RunStatus& s) {
  s.mask = d.interp.mask;
  if (d.interp.run_done) s.pending_event_words.push_back("$done");
  // Each set bit names one line: a value of 5 has bits 0 and 2 set and adds $int0 and $int2.
  const uint16_t lines = sample_request_bits(d);
  for (int line = 0; line < 6; ++line)
    if (lines & (1u << line)) s.pending_event_words.push_back("$int" + std::to_string(line));
}

// "12.3 s", or hours, minutes and seconds for a long run.
std::string duration(double seconds) {
  char b[32];
  if (seconds < 3600) {
    std::snprintf(b, sizeof b, "%.1f s", seconds);
  } else {
    // Fractions are dropped from one hour on: 3725.8 s is shown as 1:02:05.
    const long whole = static_cast<long>(seconds);
    std::snprintf(b, sizeof b, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  }
  return b;
}

std::string bytes(uint64_t n) {
  static const char* const kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  double v = static_cast<double>(n);
  int unit = 0;
  // Stops at the last unit, so very large sizes grow in TiB instead of running past the table.
  // 1536 becomes 1.5 KiB.
  while (v >= 1024 && unit < 4) {
    v /= 1024;
    ++unit;
  }
  char b[32];
  if (unit == 0) std::snprintf(b, sizeof b, "%" PRIu64 " bytes", n);
  else std::snprintf(b, sizeof b, "%.1f %s", v, kUnits[unit]);
  return b;
}

std::string vector_list(const std::vector<int>& vectors) {
  std::string text;
  for (int v : vectors) text += (text.empty() ? "" : ",") + std::to_string(v);
  // Keeps the text within the eight-character column of the listing: "1,2,3,4,5" is cut to
  // "1,2,3,+".
  if (text.size() > 7) text = text.substr(0, 6) + "+";
  return text;
}

// Formats into a fixed buffer, so one call adds at most 255 characters and cuts off the rest.
void append(std::string& out, const char* fmt, auto... args) {
  char line[256];
  std::snprintf(line, sizeof line, fmt, args...);
  out += line;
}

}  // namespace

// The platform must not keep polling a sampler that is gone. This needs the Daq to be still alive
// here; a null daq means there is nothing to unregister from.
StatusSampler::~StatusSampler() {
  if (daq) daq->platform.remove_poller(this);
}

// Sums each routed array once, however many vectors lead to it, and leaves 0 for the others, so
// the result can be indexed by array number directly.
void routed_totals(const Daq& d, uint64_t (&totals)[kMaxArrays]) {
  bool seen[kMaxArrays] = {};
  std::fill(std::begin(totals), std::end(totals), 0);
  for (int16_t index : d.routing.vector_map) {
    if (index < 0 || index >= d.store.array_count || seen[index]) continue;
    seen[index] = true;
    const ArrayDescriptor& a = d.store.array_table[index];
    if (!a.live() || !a.data) continue;
    totals[index] = total_counts(a);
  }
}

void StatusSampler::take(double now) {
  // The two slots take turns: samples go to 0, 1, 0, 1, each overwriting the older one, so the
  // slot that is not latest_ is the previous sample. After a reset the first goes to slot 0
  // whatever latest_ says.
  const int slot = count_ == 0 ? 0 : latest_ ^ 1;
  CountSample& s = samples_[slot];
  s.seconds = now;
  s.events_read = daq->acq.events_read;
  routed_totals(*daq, s.totals);
  latest_ = slot;
  count_ = std::min(count_ + 1, 2);
}

void StatusSampler::poll_now() {
  if (!daq) return;
  if (!daq->acq.acquiring) {
    count_ = 0;  // the next run samples afresh
    return;
  }
  // run_begun serves as the identity of a run. Without this check, totals from the run before
  // would be compared with those of the new one.
  if (run_start_ != daq->acq.run_begun) {
    count_ = 0;  // a new run, though no poll saw the stop between: its figures start again
    run_start_ = daq->acq.run_begun;
  }
  const double now = daq->platform.clock.seconds();
  // The first poll of a run samples at once, later ones when kInterval has passed. The limit
  // matters because take adds up the channels of the routed arrays.
  if (count_ == 0 || now - samples_[latest_].seconds >= kInterval) take(now);
}

// Resets the figures for the whole run. The new run_begun also makes the sampler drop its old
// samples at its next poll. words_not_recorded is left to the caller.
void begin_run_figures(Daq& d) {
  Acq& q = d.acq;
  q.events_read = 0;
  q.events_lost = 0;
  q.run_begun = d.platform.clock.ticks();
}

int start_operator_run(Daq& d) {
  Acq& q = d.acq;
  // When a run is already on, its figures begin again but words_not_recorded is kept, and nothing
  // is set aside for restoring.
  if (q.acquiring) {
    begin_run_figures(d);
    return intstate(d, 1);
  }
  // A new run counts its own figures from its first poll (inside the start).
  const uint64_t read = q.events_read, lost = q.events_lost;
  const double begun = q.run_begun;
  uint64_t not_recorded[kMaxArrays];
  std::copy(std::begin(q.words_not_recorded), std::end(q.words_not_recorded), not_recorded);
  begin_run_figures(d);
  std::fill(std::begin(q.words_not_recorded), std::end(q.words_not_recorded), 0);
  const int result = intstate(d, 1);
  // The start can be refused, for instance when no handler is chosen or a buffer could not be
  // saved. The figures were cleared beforehand, so those of the last run are put back for the
  // status screen.
  if (result != 0) {
    q.events_read = read, q.events_lost = lost, q.run_begun = begun;
    std::copy(std::begin(not_recorded), std::end(not_recorded), q.words_not_recorded);
  }
  return result;
}

// Copies the figures into one value, so that format_status works from the result without reading
// the tables again.
RunStatus collect_status(Daq& d) {
  RunStatus s;
  collect_run(d, s);
  collect_buffers(d, s);
  collect_disk(d, s);
  collect_arrays(d, s);
  collect_event_words(d, s);
  s.web_address = d.web.url;
  s.web_token = d.web.token_required;
  return s;
}

std::string format_status(const RunStatus& s) {
  std::string out;
  std::string handler = s.handler.empty() ? "no handler installed" : "handler " + s.handler;
  if (!s.handler.empty() && !s.description.empty()) handler += ": " + s.description;
  append(out, "Run      %s, %.66s\n", s.running ? "ON" : "OFF", handler.c_str());
  append(out, "Time     live %s, wall %s since the start\n", duration(s.live_time).c_str(),
         duration(s.wall_time).c_str());
  append(out, "Events   %" PRIu64 " read, %.1f/s over the last second; lost to a full FIFO: %" PRIu64 "\n",
         s.events_read, s.event_rate, s.events_lost);
  append(out, "Buffers  fill %u", s.event_buffer_fill);
  if (s.buffers.empty()) out += ", no event buffers";
  out += "\n";
  for (const BufferStatus& b : s.buffers) {
    // A buffer without room for words has capacity 0 and is shown as 0 % instead of dividing by
    // it.
    const double percent = b.capacity ? 100.0 * b.words / b.capacity : 0;
    append(out, "         %-15s %6u of %6u words (%3.0f %%)", b.name.c_str(), b.words, b.capacity, percent);
    if (b.not_recorded) append(out, ", %" PRIu64 " not recorded", b.not_recorded);
    out += "\n";
  }
  if (s.data_folder.empty()) append(out, "Disk     %d, tag %d; no data/ folder here\n", s.disk, s.tag);
  else
    append(out, "Disk     %d, tag %d; %s free under %s\n", s.disk, s.tag, bytes(s.free_bytes).c_str(),
           s.data_folder.c_str());
  std::string pending;
  for (const std::string& w : s.pending_event_words) pending += (pending.empty() ? "" : " ") + w;
  append(out, "Mask     %d (%s); event words pending: %s\n", s.mask ? 1 : 0,
         s.mask ? "event scripts wait for &unmask" : "event scripts run", pending.empty() ? "none" : pending.c_str());
  if (!s.web_address.empty())
    append(out, "Web      %.50s, read-only%s\n", s.web_address.c_str(), s.web_token ? ", token needed" : "");
  if (s.arrays.empty()) {
    out += "\nNo vector is routed to an array.\n";
    return out;
  }
  out += "\nVector   Array                 Total   Counts/s  Largest channel\n";
  for (const RoutedArrayStatus& r : s.arrays) {
    append(out, "%-8s %-15s %11" PRIu64 " %10.1f", vector_list(r.vectors).c_str(), r.name.c_str(), r.total,
           r.rate);
    // A negative channel means that no channel holds a count, and a dash is printed.
    if (r.largest_channel >= 0) append(out, "  %d (%u counts)", r.largest_channel, r.largest_count);
    else out += "  -";
    out += "\n";
  }
  return out;
}

namespace {

// Redraws the screen in place once a second until a key is pressed; acquisition goes on.
void status_live(Daq& d) {
  FILE* out = d.console_out();
  // The screen is cleared once here. Each pass then moves the cursor home and overwrites, erasing
  // the rest of every line and finally what is below the text, so shorter lines or fewer rows
  // leave no remains of the previous pass.
  std::fputs("\x1b[2J", out);
  for (;;) {
    std::string text = format_status(collect_status(d)) + "\n(press a key to return to the prompt)";
    std::fputs("\x1b[H", out);
    for (size_t from = 0; from < text.size();) {
      size_t nl = text.find('\n', from);
      if (nl == std::string::npos) nl = text.size();
      std::fwrite(text.data() + from, 1, nl - from, out);
      std::fputs("\x1b[K", out);
      if (nl < text.size()) std::fputs("\n", out);
      // For the last line, which has no line end, nl is the text size, so this steps past the end
      // and finishes the loop.
      from = nl + 1;
    }
    std::fputs("\x1b[J", out);
    std::fflush(out);
    // Waiting for the key also sets the pace: kNoKeyYet after 1000 ms leads to the next redraw. A
    // negative result other than that ends the display too, without the line feed.
    const int key = console_key_within(d, 1000);
    if (key == kNoKeyYet) continue;
    if (key >= 0) std::fputs("\n", out);
    return;
  }
}

int status_command(Daq& d) {
  char word[kTokenChars + 1] = "";
  int kind = get_token(d, word);
  bool live = kind == T_NAME && std::strcmp(word, "live") == 0;
  if (kind != T_EOL && kind != T_EOF && !live) {
    std::fprintf(d.out(), "\nERROR(status): Bad option '%s'\n", word);
    skip_to_eol(d);
    return 1;
  }
  skip_to_eol(d);
  // Without a terminal there is no screen to redraw, so "status live" prints the status once like
  // the plain command.
  if (live && d.platform.console.terminal()) {
    status_live(d);
    return 0;
  }
  std::fprintf(d.out(), "\n%s", format_status(collect_status(d)).c_str());
  return 0;
}

}  // namespace

std::span<const Command> status_commands() {
  // Static, because the returned span refers to this table and does not own it.
  static const Command kCommands[] = {
      {"status", status_command, true},
  };
  return kCommands;
}

}  // namespace daq
