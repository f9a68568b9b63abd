/*
 * Turns a request's path and parameters into a JSON or CSV answer read from the system's tables.
 * AnswerJob::step chooses by path: the status, an array's channels and its changes are made within
 * one step, the list may pause between two arrays, and the peaks are copied in one step and
 * collected from a worker in a later one. Array paths go through parse_array_path and
 * find_selected, so names and ids are resolved alike for channels, changes and peaks. The caller
 * repeats step until done, then takes the answer. The change tracker outlives the single request:
 * the counter in one answer is what a later request for changes sends back.
 */
#include "web/web_api.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "acq/status.h"
#include "app/daq.h"
#include "web/peaks_answer.h"

namespace daq {

namespace {

// Arrays whose words are counts (not stored text, not event words).
bool holds_counts(uint16_t type) { return type != kDefinition && !is_event_buffer(type); }
bool calibrated(const ArrayDescriptor& a) { return a.ndat >= 2; }

WebAnswer json_answer(JsonWriter& json) {
  WebAnswer a;
  a.body = json.take();
  return a;
}

// A whole non-negative decimal number, nothing else.
bool parse_count(const std::string& text, uint64_t& n) {
  // A number too large for 64 bits sets an error code and is refused like other bad text, as is a
  // minus sign, which from_chars does not read for an unsigned type.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Writes nothing, not even the key, for an array with fewer than two calibration points.
void write_calibration(JsonWriter& j, const ArrayDescriptor& a) {
  if (!calibrated(a)) return;
  j.key("calibration").begin_object();
  j.key("slope").value(a.cal_slope).key("intercept").value(a.cal_intercept);
  j.key("points").value(static_cast<int>(a.ndat));
  j.end_object();
}

void write_vectors(JsonWriter& j, const Daq& d, int index) {
  j.key("vectors").begin_array();
  // The map goes from vector to array, so it is searched whole: several vectors may point to one
  // array, and an array with none gets an empty list.
  for (int v = 0; v < kVectors; ++v)
    if (d.routing.vector_map[v] == index) j.value(v);
  j.end_array();
}

WebAnswer status_answer(Daq& d) {
  const RunStatus s = collect_status(d);
  JsonWriter j;
  j.begin_object();
  j.key("running").value(s.running);
  j.key("handler").value(s.handler).key("description").value(s.description);
  j.key("live_time").value(s.live_time).key("wall_time").value(s.wall_time);
  j.key("events_read").value(s.events_read).key("event_rate").value(s.event_rate);
  j.key("events_lost").value(s.events_lost);
  j.key("event_buffer_fill").value(static_cast<unsigned>(s.event_buffer_fill));
  j.key("buffers").begin_array();
  for (const BufferStatus& b : s.buffers) {
    j.begin_object().key("name").value(b.name).key("type").value(static_cast<unsigned>(b.type));
    j.key("words").value(b.words).key("capacity").value(b.capacity).key("not_recorded").value(b.not_recorded);
    j.end_object();
  }
  j.end_array();
  j.key("disk").value(s.disk).key("tag").value(s.tag);
  j.key("data_folder").value(s.data_folder).key("free_bytes").value(s.free_bytes);
  j.key("arrays").begin_array();
  for (const RoutedArrayStatus& r : s.arrays) {
    j.begin_object().key("name").value(r.name).key("type").value(static_cast<unsigned>(r.type));
    j.key("length").value(r.length).key("total").value(r.total).key("rate").value(r.rate);
    j.key("vectors").begin_array();
    for (int v : r.vectors) j.value(v);
    j.end_array();
    j.key("largest_channel").value(r.largest_channel);
    j.key("largest_count").value(static_cast<unsigned>(r.largest_count));
    j.end_object();
  }
  j.end_array();
  j.key("mask").value(s.mask);
  j.key("pending_event_words").begin_array();
  for (const std::string& w : s.pending_event_words) j.value(w);
  j.end_array();
  j.key("web").value(s.web_address);
  j.end_object();
  return json_answer(j);
}

// One entry of the array list.
void write_list_entry(JsonWriter& j, const Daq& d, int index) {
  const ArrayDescriptor& a = d.store.array_table[index];
  // Unused table entries are skipped without a trace, so a reader must go by the id written here
  // and not by the position in the list.
  if (!a.live() || !a.data) return;
  j.begin_object().key("id").value(index).key("name").value(a.name).key("type").value(static_cast<unsigned>(a.type));
  j.key("length").value(a.length);
  if (holds_counts(a.type)) j.key("total").value(total_counts(a));
  write_vectors(j, d, index);
  write_calibration(j, a);
  j.end_object();
}

// Which array a path names: its name, or "id/N" with its index in the table (a name that is
// not UTF-8 is shown in the JSON with U+FFFD in place of its bytes, so it can be asked for
// only by its id).
struct ArraySelector {
  std::string name;
  // Zero or more takes precedence over name in find_selected; -1 means that the array is asked for
  // by name.
  int64_t id = -1;  // when asked by id
};

// The array selected, or a 404 in error.
int find_selected(Daq& d, const ArraySelector& s, WebAnswer& error) {
  if (s.id >= 0) {
    const int64_t index = s.id;
    // The number comes from the request, so it is held against the table's count before the table
    // is indexed; the order of these tests matters.
    if (index >= d.store.array_count || !d.store.array_table[index].live() || !d.store.array_table[index].data) {
      error = error_answer(404, "no array with id " + std::to_string(index));
      return -1;
    }
    return static_cast<int>(index);
  }
  // A name with a NUL in it would match the table's name up to the NUL.
  const int index = s.name.find('\0') == std::string::npos ? find_array(d.store, s.name.c_str()) : -1;
  if (index < 0 || !d.store.array_table[index].data) {
    error = error_answer(404, "no array named '" + s.name + "'");
    return -1;
  }
  return index;
}

// A range of 0 to 0 is one channel, so a count of channels is stop - start + 1.
struct Range {
  int32_t start = 0, stop = 0;  // inclusive
};

// start and stop: channels of the array, start <= stop; by default the whole array.
bool read_range(const WebRequest& r, const ArrayDescriptor& a, Range& range, WebAnswer& error) {
  range = {0, a.length - 1};
  for (auto [name, field] : {std::pair{"start", &range.start}, std::pair{"stop", &range.stop}}) {
    const std::string* text = r.param(name);
    if (!text) continue;
    uint64_t n = 0;
    // Compared at 64 bits before the cast below narrows the number, so a huge value cannot wrap
    // round into the range.
    if (!parse_count(*text, n) || n >= static_cast<uint64_t>(a.length)) {
      error = error_answer(400, std::string(name) + " must be a channel from 0 to " + std::to_string(a.length - 1));
      return false;
    }
    *field = static_cast<int32_t>(n);
  }
  // Each end was checked alone, so their order is still open: start=100 with stop=50 gets this
  // far. An array of length 0 is refused here too, its default range being 0 to -1.
  if (range.start > range.stop) {
    error = error_answer(400, "start must not be above stop");
    return false;
  }
  return true;
}

WebAnswer csv_answer(const ArrayDescriptor& a, Range range) {
  WebAnswer answer;
  answer.content_type = "text/csv; charset=utf-8";
  std::string& out = answer.body;
  // An estimate of 12 bytes a row and 32 for the heading; the string grows by itself if the rows
  // are longer.
  out.reserve(static_cast<size_t>(range.stop - range.start + 1) * 12 + 32);
  out += calibrated(a) ? "channel,counts,calibrated\n" : "channel,counts\n";
  char b[64];
  // Writes a value and the character after it at p, and returns the place behind them for the next
  // field. to_chars is given one byte less than the buffer has, which leaves room for that
  // character. It ignores the locale, so the decimal sign stays a point and cannot be mistaken for
  // a separator.
  const auto field = [&](char* p, auto value, char after) {
    p = std::to_chars(p, b + sizeof b - 1, value).ptr;
    *p++ = after;
    return p;
  };
  for (int32_t c = range.start; c <= range.stop; ++c) {
    const bool last_is_counts = !calibrated(a);
    char* p = field(b, c, ',');
    p = field(p, a.data[c], last_is_counts ? '\n' : ',');
    // With slope 0.5 and intercept 1, channel 7 holding 120 counts gives the row 7,120,4.5.
    if (!last_is_counts) p = field(p, c * a.cal_slope + a.cal_intercept, '\n');
    out.append(b, p);
  }
  return answer;
}

WebAnswer array_answer(Daq& d, ChangeTracker& tracker, const ArraySelector& which, const WebRequest& r) {
  WebAnswer error;
  const int index = find_selected(d, which, error);
  if (index < 0) return error;
  const ArrayDescriptor& a = d.store.array_table[index];
  Range range;
  if (!read_range(r, a, range, error)) return error;
  const std::string* format = r.param("format");
  // Leaves before the tracker is asked, as the CSV carries no counter.
  if (format && *format == "csv") return csv_answer(a, range);
  if (format && *format != "json") return error_answer(400, "format must be json or csv");

  // Taken in the same step that writes the channels, so the counter and the counts belong to the
  // same moment.
  const uint64_t counter = tracker.look(index, a);
  JsonWriter j;
  // Room for five digits and a comma for each channel, as a 16-bit count is at most 65535.
  j.reserve(static_cast<size_t>(range.stop - range.start + 1) * 6 + 256);
  j.begin_object().key("id").value(index).key("name").value(a.name).key("type").value(static_cast<unsigned>(a.type));
  j.key("length").value(a.length).key("start").value(range.start).key("stop").value(range.stop);
  j.key("counter").value(counter);
  write_calibration(j, a);
  j.key("channels").counts(a.data + range.start, range.stop - range.start + 1);
  // The matrix is the whole array whatever start and stop say. Row y begins at channel 64 * y, so
  // x = 3, y = 2 is channel 131.
  if (a.type == kSpectrum2D && a.length == 64 * 64) {
    j.key("matrix").begin_array();
    for (int y = 0; y < 64; ++y) j.counts(a.data + 64 * y, 64);
    j.end_array();
  }
  j.end_object();
  return json_answer(j);
}

WebAnswer changes_answer(Daq& d, ChangeTracker& tracker, const ArraySelector& which, const WebRequest& r) {
  WebAnswer error;
  const int index = find_selected(d, which, error);
  if (index < 0) return error;
  const std::string* since_text = r.param("since");
  uint64_t since = 0;
  // Unlike start and stop, since has no default: leaving it out is an error.
  if (!since_text || !parse_count(*since_text, since))
    return error_answer(400, "since must be the counter of an earlier answer (0 or more)");
  const ArrayDescriptor& a = d.store.array_table[index];
  const uint64_t counter = tracker.look(index, a);
  bool full = false;
  const std::vector<int32_t> channels = tracker.changed_since(index, since, full);
  JsonWriter j;
  j.reserve(channels.size() * 12 + 128);
  j.begin_object().key("id").value(index).key("name").value(a.name).key("length").value(a.length);
  j.key("since").value(since).key("counter").value(counter).key("full").value(full);
  j.key("changes").begin_array();
  // Each change is a pair of the channel and its present count, not the difference from the
  // earlier one.
  for (int32_t c : channels) j.begin_array().value(c).value(static_cast<unsigned>(a.data[c])).end_array();
  j.end_array().end_object();
  return json_answer(j);
}

}  // namespace


// Returns false when the time is up, with the unfinished text kept in list_ and next_array_ at the
// first array not yet looked at. The table's count is read afresh in each step, so entries added
// at its end between two polls are listed as well.
bool AnswerJob::list_step(Daq& d, Clock::time_point until) {
  if (next_array_ < 0) {
    list_.begin_object().key("arrays").begin_array();
    next_array_ = 0;
  }
  for (bool first = true; next_array_ < d.store.array_count; first = false) {
    // The clock is not asked before the first array, so each step moves on even when until has
    // already passed.
    if (!first && Clock::now() >= until) return false;
    write_list_entry(list_, d, next_array_++);
  }
  list_.end_array().end_object();
  answer_ = json_answer(list_);
  return true;
}

namespace {

enum class ArrayPath { none, channels, changes, peaks };

// NAME, NAME/changes, NAME/peaks, id/N, id/N/changes, id/N/peaks after /api/arrays/ (a name has no '/'; N is digits
// only).
ArrayPath parse_array_path(const std::string& path, ArraySelector& which) {
  static constexpr std::string_view kArrays = "/api/arrays/";
  // The path must be longer than the prefix, so "/api/arrays/" with nothing behind it names no
  // array.
  if (path.size() <= kArrays.size() || path.compare(0, kArrays.size(), kArrays) != 0) return ArrayPath::none;
  std::vector<std::string> parts;
  // Splits at each slash and keeps empty parts: "det0/" becomes "det0" and an empty part, which
  // matches none of the forms below.
  for (size_t at = kArrays.size();;) {
    const size_t slash = path.find('/', at);
    parts.push_back(path.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  // Index of the first part behind the array: 1 after a name, 2 after id/N.
  size_t next = 1;
  uint64_t id = 0;
  // Nine digits fit a 32-bit int. When the second part is not a number, "id" is taken as a name,
  // so id/changes asks for the changes of an array named id.
  if (parts.size() >= 2 && parts[0] == "id" && parts[1].size() <= 9 && parse_count(parts[1], id)) {
    which.id = static_cast<int64_t>(id);
    next = 2;
  } else {
    which.name = parts[0];
  }
  if (which.id < 0 && which.name.empty()) return ArrayPath::none;
  if (parts.size() == next) return ArrayPath::channels;
  if (parts.size() == next + 1 && parts[next] == "changes") return ArrayPath::changes;
  if (parts.size() == next + 1 && parts[next] == "peaks") return ArrayPath::peaks;
  return ArrayPath::none;
}

}  // namespace

void AnswerJob::step(Daq& d, ChangeTracker& tracker, Clock::time_point until) {
  if (worker_.valid()) {
    // Without a time limit the caller has nothing else to do, so this waits; otherwise the loop in
    // answer_request would spin until the search ends.
    if (until == Clock::time_point::max()) worker_.wait();
    // At a poll this only looks whether the worker is ready, and leaves the job undone if it is
    // not.
    if (worker_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    answer_ = worker_.get();
    done_ = true;
    return;
  }
  const std::string& path = request_.path;
  if (path == "/api/arrays") {
    done_ = list_step(d, until);
    return;
  }
  // Set in advance, since the branches below finish in this step, refusals included; only a
  // started peaks search sets it back.
  done_ = true;
  if (path == "/api/status") {
    answer_ = status_answer(d);
    return;
  }
  ArraySelector which;
  switch (parse_array_path(path, which)) {
    case ArrayPath::channels: answer_ = array_answer(d, tracker, which, request_); return;
    case ArrayPath::changes: answer_ = changes_answer(d, tracker, which, request_); return;
    case ArrayPath::peaks: {
      // The search runs off the foreground, on a copy of the channels taken now.
      WebAnswer error;
      PeaksWork work;
      const int index = find_selected(d, which, error);
      if (index < 0 || !prepare_peaks(d, index, request_, work, error)) {
        answer_ = std::move(error);
        return;
      }
      // The copy is moved into the task, which then owns it. The async policy is needed: the
      // default one may put the search off until the result is asked for, and so run it on the
      // foreground. Destroying such a future waits for its thread, so dropping the job early waits
      // for the search.
      worker_ = std::async(std::launch::async, [work = std::move(work)] { return peaks_json(work); });
      done_ = false;
      return;
    }
    case ArrayPath::none: break;
  }
  answer_ = error_answer(404, "no such resource: " + path);
}

// A path that names no array counts as small, as its answer is just a 404.
bool large_answer(Daq& d, const WebRequest& r) {
  if (r.path == "/api/arrays") return true;
  ArraySelector which;
  if (parse_array_path(r.path, which) == ArrayPath::none) return false;
  WebAnswer ignored;
  const int index = find_selected(d, which, ignored);
  if (index < 0) return false;
  int64_t channels = d.store.array_table[index].length;
  uint64_t start = 0, stop = 0;
  const std::string* start_text = r.param("start");
  const std::string* stop_text = r.param("stop");
  // The range narrows the size only when both ends are given and readable; otherwise the full
  // length counts. 0 to 4095 is 4096 channels and still small, 0 to 4096 is large. The difference
  // is capped before the cast and the added 1, so huge numbers cannot overflow.
  if (start_text && stop_text && parse_count(*start_text, start) && parse_count(*stop_text, stop) && stop >= start)
    channels = std::min<int64_t>(channels, static_cast<int64_t>(std::min<uint64_t>(stop - start, 1u << 30)) + 1);
  return channels > kSmallAnswerChannels;
}

// With no time limit the list is finished in one step, while the peaks take two: the first starts
// the worker and the second waits for it.
WebAnswer answer_request(Daq& d, ChangeTracker& tracker, const WebRequest& request) {
  AnswerJob job(request);
  while (!job.done()) job.step(d, tracker, AnswerJob::Clock::time_point::max());
  return job.take();
}

}  // namespace daq
