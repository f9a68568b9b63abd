// evsort: sorts recorded event files again through the installed handler, as if their words
// came from the event FIFO. The files are read and parsed in large blocks (on a thread of
// their own when the machine has more than one core: words handed over in order, the handler
// and the arrays touched by this thread only); the words go to a card of our own that answers
// the FIFO ports, and the handler drains it as during a run.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "acq/acq.h"
#include "acq/acq_commands.h"
#include "acq/handlers.h"
#include "app/daq.h"
#include "files/event_file.h"
#include "files/file_names.h"
#include "files/run_log.h"
#include "platform/event_card_fifo.h"
#include "platform/paths.h"
#include "store/array_marks.h"

namespace daq {

namespace {

constexpr size_t kBlockWords = 32768;       // words parsed and handed over at a time
constexpr size_t kFifoDepth = 4 * kBlockWords;
constexpr uint16_t kNoEventWord = 0x7000;   // ADC 7, value 0: read by a handler as nothing

// ---------------------------------------------------------------------------------------
// What each handler records, and how its records become the words it read.

// A slot of a record: the ADC of an event word, or one of these.
constexpr int8_t kTag = -1;         // the group's tag word (12 bits)
constexpr int8_t kTagPower = -2;    // 2^(T AND 15) for the tag T
constexpr int8_t kAdc4OrNone = -3;  // ADC 4's word, or 0 when the group had none
constexpr int8_t kWord4095 = -4;    // the constant 4095

struct Shape {
  uint8_t length;
  int8_t slot[6];
  uint8_t feeds;    // the words the handler read, in the order it read them:
  uint8_t feed[5];  // the slots they are recorded in
};

struct RecordRule {
  const char* handler;
  const char* refusal;  // non-null: evsort refuses, saying why
  bool as_read;         // the records are the words read, one each
  uint8_t shapes;
  Shape shape[2];
};

const RecordRule kRules[] = {
    {"adc8", nullptr, true, 0, {}},
    {"pxr1", "it records no event words", false, 0, {}},
    {"pxr2", "it records no event words", false, 0, {}},
    {"test", "it reads the scan ports, not recorded words", false, 0, {}},
    {"kevov4s8", nullptr, false, 1, {{4, {0, 1, 2, kTag}, 3, {0, 1, 2}}}},
    {"kevov4s4", nullptr, false, 1, {{4, {0, 1, 2, kTagPower}, 3, {0, 1, 2}}}},
    {"goni18jul", "it records no event words", false, 0, {}},
    {"met27aug", nullptr, false, 1, {{2, {0, 1}, 2, {0, 1}}}},
    {"tgr_oct98", nullptr, false, 1, {{2, {0, 1}, 2, {0, 1}}}},
    {"tgr_oct99", nullptr, false, 1, {{3, {0, 1, kTag}, 2, {0, 1}}}},
    {"hallvard", nullptr, false, 1, {{4, {0, 1, 2, kTag}, 3, {0, 1, 2}}}},
    {"hallv99", nullptr, false, 2, {{3, {1, 2, 0}, 3, {2, 0, 1}}, {3, {3, 4, kWord4095}, 2, {0, 1}}}},
    {"tfission", nullptr, false, 1, {{3, {0, 1, kTag}, 2, {0, 1}}}},
    {"t13jul99", nullptr, false, 1, {{4, {0, 1, 2, kTag}, 3, {0, 1, 2}}}},
    {"t10may00", nullptr, false, 1, {{4, {0, 1, 2, kTag}, 3, {0, 1, 2}}}},
    {"vkr99", nullptr, false, 1, {{6, {0, 1, 2, 3, kAdc4OrNone, kTag}, 5, {0, 1, 2, 3, 4}}}},
    {"emil99", "it records no event words", false, 0, {}},
};

const RecordRule* rule_of(const HandlerInfo* h) {
  if (!h) return nullptr;
  for (const RecordRule& r : kRules)
    if (std::strcmp(r.handler, h->name) == 0) return &r;
  return nullptr;
}

bool fits(int8_t slot, uint16_t w) {
  switch (slot) {
    case kTag: return w < 0x1000;
    case kTagPower: return w != 0 && (w & (w - 1)) == 0;
    case kAdc4OrNone: return w == 0 || (w >> 12) == 4;
    case kWord4095: return w == 4095;
    default: return (w >> 12) == static_cast<uint16_t>(slot);
  }
}

// Turns a handler's records back into the words it read, with their tag words. A record is
// whole within one file; one that a full buffer cut at the end of its file is left out.
class RecordDecoder {
 public:
  explicit RecordDecoder(const RecordRule& rule) : rule_(rule) {}

  // Appends the words read for the whole records among words to out (word and tag).
  void decode(const uint16_t* words, size_t n, std::vector<uint16_t>& out, std::vector<uint16_t>& tags) {
    for (size_t i = 0; i < n; ++i) {
      const uint16_t w = words[i];
      if (held_ == 0) {
        shape_ = nullptr;
        for (int s = 0; s < rule_.shapes; ++s)
          if (fits(rule_.shape[s].slot[0], w)) {
            shape_ = &rule_.shape[s];
            break;
          }
        if (!shape_) {
          ++words_left_out_;
          continue;
        }
      } else if (!fits(shape_->slot[held_], w)) {
        cut();
        --i;  // this word may begin the next record
        continue;
      }
      record_[held_++] = w;
      if (held_ == shape_->length) emit(out, tags);
    }
  }
  // The end of a file: a record not yet whole is left out.
  void end_of_file() {
    if (held_) cut();
  }
  uint64_t records_cut() const { return records_cut_; }
  uint64_t words_left_out() const { return words_left_out_; }

 private:
  void cut() {
    words_left_out_ += held_;
    ++records_cut_;
    held_ = 0;
  }
  void emit(std::vector<uint16_t>& out, std::vector<uint16_t>& tags) {
    uint16_t tag = 0;
    for (int s = 0; s < shape_->length; ++s) {
      if (shape_->slot[s] == kTag) tag = record_[s];
      if (shape_->slot[s] == kTagPower) tag = static_cast<uint16_t>(__builtin_ctz(record_[s]));
    }
    for (int f = 0; f < shape_->feeds; ++f) {
      const int s = shape_->feed[f];
      uint16_t w = record_[s];
      if (shape_->slot[s] == kAdc4OrNone && w == 0) w = kNoEventWord;  // the group had no ADC 4
      out.push_back(w);
      tags.push_back(tag);
    }
    held_ = 0;
  }

  const RecordRule& rule_;
  const Shape* shape_ = nullptr;
  uint16_t record_[6] = {};
  int held_ = 0;
  uint64_t records_cut_ = 0;
  uint64_t words_left_out_ = 0;
};

// ---------------------------------------------------------------------------------------
// The files' words, block by block, in order; on a thread of its own or in line.

struct Block {
  size_t file = 0;
  std::vector<uint16_t> words;
  bool end_of_file = false;  // the file's words are all given (this block may hold the last)
  std::string error;         // the file is missing or malformed: the sort stops here
};

// What a source answers: a block, the end, or (parsed ahead) nothing yet.
enum class Next { kBlock, kEnd, kNotYet };

class FileWords {
 public:
  FileWords(const std::vector<std::string>& paths, WordForm form) : paths_(paths), form_(form) {}

  Next next_block(Block& b) { return next(b) ? Next::kBlock : Next::kEnd; }

  // The next block; false when every file has been given or a fault was given.
  bool next(Block& b) {
    b.words.clear();
    b.end_of_file = false;
    b.error.clear();
    if (done_ || file_ >= paths_.size()) return false;
    b.file = file_;
    if (!open_) {
      if (!reader_.open(paths_[file_], form_)) {
        b.error = reader_.error();
        done_ = true;
        return true;
      }
      open_ = true;
    }
    b.words.resize(kBlockWords);
    const size_t n = reader_.next(b.words.data(), kBlockWords);
    b.words.resize(n);
    if (reader_.failed()) {
      b.error = reader_.error();
      done_ = true;
    } else if (n == 0 || reader_.words_read() == reader_.count()) {
      if (n != 0) {
        // The end of the file is checked before it is said to be whole.
        uint16_t none;
        reader_.next(&none, 1);
        if (reader_.failed()) {
          b.error = reader_.error();
          done_ = true;
          return true;
        }
      }
      b.end_of_file = true;
      open_ = false;
      reader_.close();
      ++file_;
    }
    return true;
  }

 private:
  const std::vector<std::string>& paths_;
  WordForm form_;
  EventFileReader reader_;
  size_t file_ = 0;
  bool open_ = false;
  bool done_ = false;
};

// Parses on a worker thread, a few blocks ahead; the blocks come out in order.
class ParsedAhead {
 public:
  ParsedAhead(const std::vector<std::string>& paths, WordForm form) : source_(paths, form) {
    worker_ = std::thread([this] { run(); });
  }
  ~ParsedAhead() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }
  // Waits a little for the next block: the sort polls while the files are slow to come.
  Next next_block(Block& b) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::milliseconds(20), [this] { return !ready_.empty() || finished_; }))
      return Next::kNotYet;
    if (ready_.empty()) return Next::kEnd;
    std::swap(b, ready_.front());
    ready_.pop_front();
    changed_.notify_all();
    return Next::kBlock;
  }

 private:
  static constexpr size_t kAhead = 8;
  void run() {
    Block b;
    while (true) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return ready_.size() < kAhead || stop_; });
        if (stop_) break;
      }
      if (!source_.next(b)) break;
      std::lock_guard<std::mutex> lock(mutex_);
      ready_.push_back(std::move(b));
      b = Block();
      changed_.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    changed_.notify_all();
  }

  FileWords source_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block> ready_;
  bool finished_ = false;
  bool stop_ = false;
  std::thread worker_;
};

// ---------------------------------------------------------------------------------------
// The card the handler reads during the sort: the FIFO ports answer from the recorded words.

class ReplayCard : public PortDevice {
 public:
  ReplayCard() { fifo_.configure(kFifoDepth); }
  uint8_t in8(uint16_t port) override {
    if (port == 0x302) fifo_.advance();
    return 0xFF;
  }
  uint16_t in16(uint16_t port) override {
    switch (port) {
      case 0x300: return fifo_.word();
      case 0x302: fifo_.advance(); return 0xFFFF;
      case 0x304: return fifo_.tag();
      default: return 0xFFFF;
    }
  }
  void out8(uint16_t, uint8_t) override {}
  void out16(uint16_t, uint16_t) override {}
  EventFifo& fifo() { return fifo_; }

 private:
  EventFifo fifo_;
};

// What a sort changes for its time and puts back: the run's state and figures and the routes
// to the event buffers (so that nothing is recorded again and nothing counted as not
// recorded). What a handler keeps from one interrupt to the next starts afresh before the
// sort and again after it, so that neither the sort nor the run inherits the other's.
class SortScope {
 public:
  explicit SortScope(Daq& d) : d_(d), q_(d.acq) {
    acquiring_ = q_.acquiring;
    events_read_ = q_.events_read;
    event_adc_ = q_.event_adc, event_value_ = q_.event_value, event_word_ = q_.event_word, event_tag_ = q_.event_tag;
    runfor_ = q_.runfor;
    fill_ = q_.event_buffer_fill;
    full_ = d.interp.event_buffer_full;
    run_done_ = d.interp.run_done;
    std::copy(std::begin(d.routing.vector_map), std::end(d.routing.vector_map), std::begin(map_));
    for (int v = 0; v < kVectors; ++v) {
      const int16_t i = d.routing.vector_map[v];
      if (i >= 0 && i < kMaxArrays && d.store.array_table[i].live() && d.store.array_table[i].type > kClearedOnSave)
        d.routing.vector_map[v] = -1;
    }
    reset_handler_state();
    q_.runfor = 0;
    attached_ = q_.ports.attach(0x300, 8, &card_, &card_.fifo());
  }
  // False when the port bus had no range left for the card (nothing is then sorted).
  bool ready() const { return attached_; }
  ~SortScope() {
    q_.ports.detach(&card_);
    q_.acquiring = acquiring_;
    q_.events_read = events_read_;
    q_.event_adc = event_adc_, q_.event_value = event_value_, q_.event_word = event_word_, q_.event_tag = event_tag_;
    q_.runfor = runfor_;
    q_.event_buffer_fill = fill_;
    reset_handler_state();
    d_.interp.event_buffer_full = full_;
    d_.interp.run_done = run_done_;
    std::copy(std::begin(map_), std::end(map_), std::begin(d_.routing.vector_map));
  }
  // The handler on what the card holds, until it is drained (a handler may end an interrupt
  // with words left, as hallv99 does after a broken group; a handler that takes nothing ends
  // it).
  void drain() {
    EventFifo& f = card_.fifo();
    while (!f.empty()) {
      const size_t before = f.size();
      q_.acquiring = true;
      q_.handler(d_);
      q_.acquiring = false;
      if (f.size() == before) f.clear();
    }
  }
  EventFifo& fifo() { return card_.fifo(); }
  // Around a poll the laboratory's own card answers again.
  void lend_ports() { q_.ports.detach(&card_); }
  void take_ports() { attached_ = q_.ports.attach(0x300, 8, &card_, &card_.fifo()); }

 private:
  void reset_handler_state() {
    const Acq fresh;
    q_.goni_counter = fresh.goni_counter;
    q_.test_tick = fresh.test_tick, q_.test_interval = fresh.test_interval, q_.test_last = fresh.test_last;
  }
  Daq& d_;
  Acq& q_;
  ReplayCard card_;
  bool attached_ = false;
  bool acquiring_, full_, run_done_;
  uint64_t events_read_;
  uint16_t event_adc_, event_value_, event_word_, event_tag_, fill_;
  uint32_t runfor_;
  int16_t map_[kVectors];
};

// ---------------------------------------------------------------------------------------
// The operands.

struct SortPlan {
  std::vector<std::string> paths;  // host paths, in sorting order
  WordForm form = WordForm::kDecimal;
};

bool is_end(int kind) { return kind == T_EOL || kind == T_EOF; }

// The sequence numbers of NAME.NNN in a disk's event folder, with their names as found (the
// exact name wins over one that differs in case; two that differ only in case are a clash).
bool list_sequences(Daq& d, int disk, const char* name, std::map<int, std::string>& found) {
  HostPath dir = event_dir(disk);
  if (!dir.ok()) {
    report_clash(d.out(), "evsort", dir);
    return false;
  }
  std::map<int, std::vector<std::string>> names;
  if (DIR* folder = opendir(dir.path.c_str())) {
    const size_t stem = std::strlen(name);
    while (dirent* e = readdir(folder)) {
      const char* n = e->d_name;
      if (std::strlen(n) != stem + 4 || n[stem] != '.') continue;
      if (!std::isdigit(static_cast<unsigned char>(n[stem + 1])) || !std::isdigit(static_cast<unsigned char>(n[stem + 2])) ||
          !std::isdigit(static_cast<unsigned char>(n[stem + 3])))
        continue;
      if (std::strncmp(n, name, stem) != 0) {
        std::string a(n, stem);
        if (!same_name_ignoring_case(a.c_str(), name)) continue;
      }
      names[std::atoi(n + stem + 1)].push_back(n);
    }
    closedir(folder);
  }
  for (auto& [seq, list] : names) {
    std::string chosen;
    char exact[40];
    std::snprintf(exact, sizeof exact, "%s.%03d", name, seq);
    for (const std::string& n : list)
      if (n == exact) chosen = n;
    if (chosen.empty() && list.size() > 1) {
      std::fprintf(d.out(), "\nERROR(evsort): Names %s/%s and %s/%s differ only in case.\n", dir.path.c_str(),
                   list[0].c_str(), dir.path.c_str(), list[1].c_str());
      return false;
    }
    found[seq] = dir.path + "/" + (chosen.empty() ? list[0] : chosen);
  }
  return true;
}

// Reads the operands into a plan; 0, or the failure number with its message.
int read_plan(Daq& d, SortPlan& plan) {
  char buf[kTokenChars + 1];
  std::string buffer;
  std::vector<std::string> files;
  int disk = d.files.current_disk;
  int from = -1, to = -1;
  bool hex = (d.acq.flags & kHexEventFiles) != 0;
  for (int kind = next_operand(d, buf); !is_end(kind); kind = next_operand(d, buf)) {
    std::string bad;
    auto number = [&](const char* what, int lo, int hi, int& out) {
      char value[kTokenChars + 1];
      if (next_operand(d, value) != T_INTEGER || token_integer(value) < lo || token_integer(value) > hi) {
        bad = std::string("\nERROR(evsort): Bad ") + what + " '" + value + "'.\n";
        return false;
      }
      out = token_integer(value);
      return true;
    };
    if (!std::strcmp(buf, "disk")) {
      if (!number("disk number", 0, 9999, disk)) return command_fail(d, 4, "%s", bad.c_str());
    } else if (!std::strcmp(buf, "from")) {
      if (!number("sequence number", 0, 999, from)) return command_fail(d, 4, "%s", bad.c_str());
    } else if (!std::strcmp(buf, "to")) {
      if (!number("sequence number", 0, 999, to)) return command_fail(d, 4, "%s", bad.c_str());
    } else if (!std::strcmp(buf, "hex")) {
      hex = true;
    } else {
      HostPath p = host_path(buf);
      if (!p.ok()) {
        report_clash(d.out(), "evsort", p);
        skip_to_eol(d);
        return 4;
      }
      struct stat st;
      if (stat(p.path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(p.path);
      else if (buffer.empty() && files.empty() && plain_file_name(buf) && std::strlen(buf) < 16) buffer = buf;
      else return command_fail(d, 4, "\nERROR(evsort): No event file %s.\n", buf);
    }
  }
  plan.form = hex ? WordForm::kHex : WordForm::kDecimal;
  if (!files.empty()) {
    if (!buffer.empty()) {
      std::fprintf(d.out(), "\nERROR(evsort): No event file %s.\n", buffer.c_str());
      return 4;
    }
    if (from >= 0 || to >= 0) {
      std::fputs("\nERROR(evsort): 'from' and 'to' go with a buffer's name, not with files.\n", d.out());
      return 4;
    }
    plan.paths = files;
    return 0;
  }
  if (buffer.empty()) {
    std::fputs("\nERROR(evsort): Need the name of an event buffer, or event files.\n", d.out());
    return 4;
  }
  std::map<int, std::string> found;
  if (!list_sequences(d, disk, buffer.c_str(), found)) return 5;
  const bool ranged = from >= 0 || to >= 0;
  if (from < 0) from = 10;
  if (to < 0) to = found.empty() ? 999 : std::max(from, found.rbegin()->first);
  if (from > to) {
    std::fprintf(d.out(), "\nERROR(evsort): Bad range: from %d to %d.\n", from, to);
    return 4;
  }
  // Without a range, every file that exists; in a range, every number of it, so that a
  // missing file stops the sort where it is missing.
  bool any = false;
  for (int seq = from; seq <= to; ++seq) {
    auto it = found.find(seq);
    any |= it != found.end();
    if (it != found.end()) plan.paths.push_back(it->second);
    else if (ranged) plan.paths.push_back(event_path(disk, (buffer + "." + std::to_string(1000 + seq).substr(1)).c_str()).path);
  }
  if (!any) {
    plan.paths.clear();
    std::fprintf(d.out(), "\nERROR(evsort): No event files %s.%03d to %s.%03d on disk %d.\n", buffer.c_str(), from,
                 buffer.c_str(), to, disk);
    return 5;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// The sort.

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

uint64_t file_bytes(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

std::string rate_text(double per_second) {
  char b[32];
  if (per_second >= 1e6) std::snprintf(b, sizeof b, "%.1f M/s", per_second / 1e6);
  else std::snprintf(b, sizeof b, "%.0f/s", per_second);
  return b;
}

class Progress {
 public:
  Progress(Daq& d, const SortPlan& plan) : d_(d), plan_(plan), start_(Clock::now()) {
    int columns, rows;
    shown_ = d.platform.console.terminal_size(columns, rows) && d.out() == d.console_out();
    for (const std::string& p : plan.paths) total_bytes_ += file_bytes(p);
  }
  void update(size_t files_done, uint64_t words, uint64_t bytes_done) {
    if (!shown_) return;
    const double t = since(start_);
    if (t - last_ < 0.25) return;
    last_ = t;
    const double rate = t > 0 ? static_cast<double>(words) / t : 0;
    const double left = bytes_done > 0 ? t * static_cast<double>(total_bytes_ - std::min(total_bytes_, bytes_done)) /
                                             static_cast<double>(bytes_done)
                                       : 0;
    std::fprintf(d_.console_out(), "\r\x1b[Kevsort: %zu of %zu files, %llu events, %s, %.0f s left", files_done,
                 plan_.paths.size(), static_cast<unsigned long long>(words), rate_text(rate).c_str(), left);
    std::fflush(d_.console_out());
    drawn_ = true;
  }
  void clear() {
    if (drawn_) std::fputs("\r\x1b[K", d_.console_out());
    drawn_ = false;
  }
  double seconds() const { return since(start_); }

 private:
  Daq& d_;
  const SortPlan& plan_;
  Clock::time_point start_;
  bool shown_ = false;
  bool drawn_ = false;
  double last_ = 0;
  uint64_t total_bytes_ = 0;
};

struct Tally {
  uint64_t words = 0;  // recorded words sorted
  size_t files = 0;    // files sorted whole
};

// The summary line, on the output and in the run log of the current disk (so that the log
// says which spectra were sorted again from which files).
void summary(Daq& d, const Tally& t, double seconds, const char* how) {
  const double rate = seconds > 0 ? static_cast<double>(t.words) / seconds : 0;
  char line[256];
  std::snprintf(line, sizeof line, "\nevsort: %s%llu events from %zu file%s in %.2f s, %.0f events per second.\n", how,
                static_cast<unsigned long long>(t.words), t.files, t.files == 1 ? "" : "s", seconds, rate);
  std::fputs(line, d.out());
  append_run_log(d.files.current_disk, line);
}

template <class Source>
int sort_blocks(Daq& d, const SortPlan& plan, const RecordRule& rule, Source& source, Tally& tally) {
  SortScope scope(d);
  if (!scope.ready()) {
    std::fputs("\nERROR(evsort): The port bus has no range free for the recorded words.\n", d.out());
    return 8;
  }
  Progress progress(d, plan);
  RecordDecoder decoder(rule);
  std::vector<uint16_t> words, tags;
  words.reserve(kFifoDepth);
  tags.reserve(kFifoDepth);
  const std::vector<uint16_t> no_tags(kBlockWords, 0);
  uint64_t bytes_done = 0;
  auto last_poll = Clock::now();
  Block b;
  int result = 0;
  // A poll with the laboratory's own card answering, as at any wait.
  auto poll = [&] {
    last_poll = Clock::now();
    scope.lend_ports();
    d.platform.poll_now();
    scope.take_ports();
  };
  auto stopped_by_ctrl_c = [&] {
    if (!d.platform.interrupted()) return false;
    progress.clear();
    summary(d, tally, progress.seconds(), "interrupted; kept what was sorted: ");
    result = 7;
    return true;
  };
  for (Next got; (got = source.next_block(b)) != Next::kEnd;) {
    if (!scope.ready()) {
      // What answered at the poll took the bus's last range: the card could not come back.
      progress.clear();
      std::fputs("\nERROR(evsort): The port bus has no range free for the recorded words.\n", d.out());
      summary(d, tally, progress.seconds(), "stopped; kept what was sorted before: ");
      result = 8;
      break;
    }
    if (got == Next::kNotYet) {
      poll();
      if (stopped_by_ctrl_c()) break;
      continue;
    }
    EventFifo& fifo = scope.fifo();
    if (rule.as_read) {
      fifo.push_block(b.words.data(), no_tags.data(), b.words.size());
    } else {
      words.clear();
      tags.clear();
      decoder.decode(b.words.data(), b.words.size(), words, tags);
      if (b.end_of_file || !b.error.empty()) decoder.end_of_file();
      fifo.push_block(words.data(), tags.data(), words.size());
    }
    scope.drain();
    tally.words += b.words.size();
    if (!b.error.empty()) {
      progress.clear();
      const std::string message = "\nERROR(evsort): " + b.error + "\n";
      std::fputs(message.c_str(), d.out());
      append_run_log(d.files.current_disk, message.c_str());
      summary(d, tally, progress.seconds(), "stopped; kept what was sorted before: ");
      result = 6;
      break;
    }
    if (b.end_of_file) {
      ++tally.files;
      bytes_done += file_bytes(plan.paths[b.file]);
    }
    progress.update(tally.files, tally.words, bytes_done);
    // Between blocks: signals, the web view and the window are answered as at any wait (at
    // least at every file's end).
    if (b.end_of_file || std::chrono::duration<double>(Clock::now() - last_poll).count() > 0.02) poll();
    else d.platform.take_signals();
    if (stopped_by_ctrl_c()) break;
  }
  if (result == 0) {
    progress.clear();
    summary(d, tally, progress.seconds(), "");
  }
  if (decoder.records_cut())
    std::fprintf(d.out(), "evsort: %llu record%s cut short at the end of a file left out.\n",
                 static_cast<unsigned long long>(decoder.records_cut()), decoder.records_cut() == 1 ? "" : "s");
  mark_routed_changed(d);
  return result;
}

}  // namespace

int evsort_command(Daq& d) {
  Acq& q = d.acq;
  d.store.return1 = 0;
  if (q.acquiring) return command_fail(d, 1, "\nERROR(evsort): Acquisition in progress.\n");
  SortPlan plan;
  if (int failure = read_plan(d, plan)) return failure;
  skip_to_eol(d);
  if ((!q.handler_installed || !q.handler) && !prompt_for_handler(d)) return 2;
  const RecordRule* rule = rule_of(q.handler_info);
  if (!rule || rule->refusal) {
    std::fprintf(d.out(), "\nERROR(evsort): Cannot sort again under %s: %s.\n",
                 q.handler_info ? q.handler_info->name : "this handler",
                 rule ? rule->refusal : "it is not one of the handlers of loadint");
    return 3;
  }
  Tally tally;
  int result;
  if (q.sort_parse_ahead && std::thread::hardware_concurrency() > 1) {
    ParsedAhead source(plan.paths, plan.form);
    result = sort_blocks(d, plan, *rule, source, tally);
  } else {
    FileWords source(plan.paths, plan.form);
    result = sort_blocks(d, plan, *rule, source, tally);
  }
  d.store.return1 = static_cast<int32_t>(std::min<uint64_t>(tally.words, INT32_MAX));
  return result;
}

}  // namespace daq
