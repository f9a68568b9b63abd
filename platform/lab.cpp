// Reading the laboratory file. Every value is checked for its type and range; the first fault
// refuses the whole file with its line.
#include "platform/lab.h"

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include <toml++/toml.h>

#include "platform/dos_text.h"
#include "platform/event_words.h"
#include "platform/host_paths.h"

namespace daq {

namespace {

constexpr double kMaxRate = 5e7;  // events per second; more than any ADC system converts

// Every field reader keeps one contract: an absent key returns true and leaves the output alone,
// so the default already in the struct stands; a faulty value stores its message in error and
// returns false. There is one error slot, so callers must stop at the first false or a later fault
// would overwrite it.
class Reader {
 public:
  // The base keeps its trailing slash: "labs/a.toml" gives "labs/", and a name without a slash
  // gives an empty base, which leaves relative paths to the working folder.
  explicit Reader(std::string name) : name_(std::move(name)) {
    size_t slash = name_.rfind('/');
    base_ = slash == std::string::npos ? "" : name_.substr(0, slash + 1);
  }
  std::string error;

  // The line comes from the position toml++ records while parsing, so the node must belong to the
  // parsed document. The result is false in every case, which lets callers write return
  // r.fail(...).
  bool fail(const toml::node& at, const std::string& why) { return fail_line(at.source().begin.line, why); }
  bool fail_line(long line, const std::string& why) {
    error = name_ + ":" + std::to_string(line) + ": " + why;
    return false;
  }
  std::string where(const toml::node& at) const { return name_ + ":" + std::to_string(at.source().begin.line); }
  // An absolute path passes unchanged and any other is joined to the laboratory file's folder:
  // "run.evt" named in "/data/lab.toml" becomes "/data/run.evt". An empty path would come back as
  // the folder itself, so callers test for emptiness first.
  std::string path_of(const std::string& p) const { return !p.empty() && p[0] == '/' ? p : base_ + p; }

  // Readers treat a missing key as "keep the default", so a misspelt key would pass unnoticed
  // without this check. Each new key must therefore be added both to its reader and to the allowed
  // list.
  bool keys(const toml::table& t, std::initializer_list<const char*> allowed, const char* what) {
    for (auto&& [k, v] : t) {
      bool known = false;
      for (const char* a : allowed) known = known || k.str() == a;
      if (!known) return fail(v, "unknown key '" + std::string(k.str()) + "' in " + what);
    }
    return true;
  }

  // An optional number (integer or floating) within [lo, hi].
  bool number(const toml::table& t, const char* key, double& out, double lo, double hi) {
    const toml::node* n = t.get(key);
    if (!n) return true;
    if (!n->is_number()) return fail(*n, std::string("'") + key + "' must be a number");
    double v = n->value<double>().value_or(0);
    // TOML allows inf and nan as numbers. A nan compares false with both bounds and would slip
    // through, hence the separate test for a finite value.
    if (!std::isfinite(v) || v < lo) return fail(*n, std::string("'") + key + "' must not be below " + text(lo));
    if (v > hi) return fail(*n, std::string("'") + key + "' must not be above " + text(hi));
    out = v;
    return true;
  }
  template <typename T>
  bool integer(const toml::table& t, const char* key, T& out, int64_t lo, int64_t hi) {
    const toml::node* n = t.get(key);
    return !n || integer_node(*n, key, out, lo, hi);
  }
  // Works on the node itself rather than on a key, so elements of an array can be checked too;
  // what is then just the name used in the message.
  template <typename T>
  bool integer_node(const toml::node& n, const char* what, T& out, int64_t lo, int64_t hi) {
    // A floating value is refused even when it is whole: 3.0 is not an integer here.
    if (!n.is_integer()) return fail(n, std::string("'") + what + "' must be an integer");
    int64_t v = n.value<int64_t>().value_or(0);
    if (v < lo || v > hi)
      return fail(n, std::string("'") + what + "' must be " + std::to_string(lo) + " to " + std::to_string(hi));
    // The range is tested on the 64-bit value before narrowing; otherwise 65537 would wrap to 1 in
    // a uint16_t. The caller must pass bounds that fit T.
    out = static_cast<T>(v);
    return true;
  }
  bool boolean(const toml::table& t, const char* key, bool& out) {
    const toml::node* n = t.get(key);
    if (!n) return true;
    if (!n->is_boolean()) return fail(*n, std::string("'") + key + "' must be true or false");
    out = n->value<bool>().value_or(false);
    return true;
  }
  bool string(const toml::table& t, const char* key, std::string& out) {
    const toml::node* n = t.get(key);
    if (!n) return true;
    if (!n->is_string()) return fail(*n, std::string("'") + key + "' must be a text");
    out = n->value<std::string>().value_or("");
    return true;
  }
  // The tables of an array-of-tables key ([[key]]), or of an inline array of tables.
  bool tables(const toml::table& t, const char* key, std::vector<const toml::table*>& out) {
    // Callers reuse the vector, as read_groups does with its members from one group to the next.
    // Without the clear, a group lacking the key would inherit the previous group's entries.
    out.clear();
    const toml::node* n = t.get(key);
    if (!n) return true;
    const toml::array* a = n->as_array();
    if (!a) return fail(*n, std::string("'") + key + "' must be a list of tables ([[" + key + "]])");
    for (const toml::node& e : *a) {
      if (!e.is_table()) return fail(e, std::string("each '") + key + "' entry must be a table");
      // These pointers reach into the parsed document and own nothing, so they hold only while the
      // root table in read_lab_text lives.
      out.push_back(e.as_table());
    }
    return true;
  }

 private:
  static std::string text(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
  }
  std::string name_;
  std::string base_;
};

bool read_spectrum(Reader& r, const toml::table& t, Spectrum& s) {
  if (!r.number(t, "background", s.background, 0, 1e12)) return false;
  std::vector<const toml::table*> peaks;
  if (!r.tables(t, "peaks", peaks)) return false;
  for (const toml::table* p : peaks) {
    Peak k;
    if (!r.keys(*p, {"centroid", "width", "weight"}, "a peak")) return false;
    // A peak's width and weight may fall back on the defaults of Peak, but its position must be
    // given.
    if (!p->get("centroid")) return r.fail(*p, "a peak needs its 'centroid'");
    if (!r.number(*p, "centroid", k.centroid, 0, 4095) || !r.number(*p, "width", k.width, 0, 4096) ||
        !r.number(*p, "weight", k.weight, 0, 1e12))
      return false;
    s.peaks.push_back(k);
  }
  // Values from the file are bounded below by 0, so weights cannot cancel each other. A background
  // of 0 with a single peak of weight 0 sums to 0 and is refused; either one above 0 is enough.
  double total = s.background;
  for (const Peak& k : s.peaks) total += k.weight;
  if (total <= 0) return r.fail(t, "a spectrum needs peaks or a background of some weight");
  return true;
}

bool read_timing(Reader& r, const toml::table& t, Timing& timing, const char* what) {
  bool has_rate = t.get("rate") != nullptr, has_burst = t.get("burst") != nullptr;
  // Equal flags mean both keys or neither, and both cases are refused. Presence counts and not the
  // value, so rate = 0 is a given rate and still excludes burst.
  if (has_rate == has_burst) return r.fail(t, std::string("a ") + what + " needs either 'rate' or 'burst'");
  if (!r.number(t, "rate", timing.rate, 0, kMaxRate)) return false;
  if (!r.integer(t, "burst", timing.burst, 0, 100000000)) return false;
  if (!r.boolean(t, "every_start", timing.every_start)) return false;
  return true;
}

bool read_sources(Reader& r, const toml::table& root, LabSpec& lab) {
  std::vector<const toml::table*> list;
  if (!r.tables(root, "source", list)) return false;
  // The ADC range follows the word format, 0 to 3 or 0 to 7, so read_root must have settled
  // lab.format before this runs.
  const int max_adc = lab.format == EventFormat::k4Adc ? 3 : 7;
  for (const toml::table* t : list) {
    SourceSpec s;
    if (!r.keys(*t, {"adc", "tag", "rate", "burst", "every_start", "background", "peaks"}, "a source")) return false;
    if (!t->get("adc")) return r.fail(*t, "a source needs its 'adc'");
    if (!r.integer(*t, "adc", s.adc, 0, max_adc) || !r.integer(*t, "tag", s.tag, 0, 4095) ||
        !read_timing(r, *t, s.timing, "source") || !read_spectrum(r, *t, s.spectrum))
      return false;
    lab.sources.push_back(s);
  }
  return true;
}

bool read_groups(Reader& r, const toml::table& root, LabSpec& lab) {
  std::vector<const toml::table*> list, members;
  if (!r.tables(root, "group", list)) return false;
  const size_t max_members = lab.format == EventFormat::k4Adc ? 4 : 8;
  for (const toml::table* t : list) {
    GroupSpec g;
    if (!r.keys(*t, {"rate", "burst", "every_start", "tags", "first_adc", "members"}, "a group")) return false;
    if (!read_timing(r, *t, g.timing, "group") || !r.tables(*t, "members", members) ||
        !r.integer(*t, "first_adc", g.first_adc, 0, static_cast<int64_t>(max_members) - 1))
      return false;
    // Members take consecutive room from first_adc up: with eight ADCs and first_adc = 6 at most 2
    // members fit. The check above holds a given first_adc to max_members - 1, so the unsigned
    // subtraction leaves at least 1 and cannot wrap.
    if (members.empty() || members.size() > max_members - static_cast<size_t>(g.first_adc))
      return r.fail(*t, "a group needs 1 to " + std::to_string(max_members - static_cast<size_t>(g.first_adc)) +
                            " 'members'");
    for (const toml::table* m : members) {
      Spectrum s;
      if (!r.keys(*m, {"background", "peaks"}, "a group member") || !read_spectrum(r, *m, s)) return false;
      g.members.push_back(s);
    }
    if (const toml::node* n = t->get("tags")) {
      const toml::array* a = n->as_array();
      if (!a || a->empty()) return r.fail(*n, "'tags' must be a list of tag words");
      // A given list replaces the tags GroupSpec starts with instead of adding to them; without
      // the key those starting tags stay. An empty list is refused above, so the key cannot be
      // used to remove all tags.
      g.tags.clear();
      for (const toml::node& e : *a) {
        uint16_t tag = 0;
        if (!r.integer_node(e, "tags", tag, 0, 4095)) return false;
        g.tags.push_back(tag);
      }
    }
    lab.groups.push_back(std::move(g));
  }
  return true;
}

// One word of an event script: [adc, value] or [adc, value, tag], a raw word, or
// { word = ..., tag = ... }.
bool read_script_word(Reader& r, const toml::node& n, EventFormat format, ScriptWord& w) {
  const int max_adc = format == EventFormat::k4Adc ? 3 : 7;
  // Bit 15 marks an empty FIFO: no card gives such a word.
  if (n.is_integer()) return r.integer_node(n, "word", w.word, 0, 0x7FFF);
  if (const toml::table* t = n.as_table()) {
    if (!r.keys(*t, {"word", "tag"}, "an event word")) return false;
    if (!t->get("word")) return r.fail(n, "a raw event needs its 'word'");
    // A raw word is stored as written, without encoding. Its tag may use all 16 bits, while the
    // tags of sources and groups stop at 4095.
    return r.integer(*t, "word", w.word, 0, 0x7FFF) && r.integer(*t, "tag", w.tag, 0, 0xFFFF);
  }
  const toml::array* a = n.as_array();
  // The size is tested before the elements are fetched, since get(0) and get(1) are dereferenced
  // directly below.
  if (!a || a->size() < 2 || a->size() > 3) return r.fail(n, "an event is [adc, value] or [adc, value, tag] or a word");
  int adc = 0, value = 0;
  if (!r.integer_node(*a->get(0), "adc", adc, 0, max_adc) || !r.integer_node(*a->get(1), "value", value, 0, 4095))
    return false;
  if (a->size() == 3 && !r.integer_node(*a->get(2), "tag", w.tag, 0, 0xFFFF)) return false;
  // Both parts have passed their range checks by now, so the encoder sees only an ADC the format
  // has and a value of 0 to 4095.
  w.word = encode_event_word(format, adc, value);
  return true;
}

bool read_scripts(Reader& r, const toml::table& root, LabSpec& lab) {
  std::vector<const toml::table*> list;
  if (!r.tables(root, "events", list)) return false;
  for (const toml::table* t : list) {
    EventScriptSpec s;
    if (!r.keys(*t, {"at", "every_start", "words"}, "an event script")) return false;
    if (!r.number(*t, "at", s.at, 0, 1e9) || !r.boolean(*t, "every_start", s.every_start)) return false;
    const toml::node* n = t->get("words");
    const toml::array* a = n ? n->as_array() : nullptr;
    // A missing list is reported at the line of the script's table, a 'words' of the wrong type at
    // its own line. An empty list is accepted and gives a script without words.
    if (!a) return r.fail(n ? *n : static_cast<const toml::node&>(*t), "an event script needs its list of 'words'");
    for (const toml::node& e : *a) {
      ScriptWord w;
      if (!read_script_word(r, e, lab.format, w)) return false;
      s.words.push_back(w);
    }
    lab.scripts.push_back(std::move(s));
  }
  return true;
}

bool read_replays(Reader& r, const toml::table& root, LabSpec& lab) {
  std::vector<const toml::table*> list;
  if (!r.tables(root, "replay", list)) return false;
  for (const toml::table* t : list) {
    ReplaySpec s;
    if (!r.keys(*t, {"file", "rate"}, "a replay")) return false;
    if (!r.string(*t, "file", s.path) || !r.number(*t, "rate", s.rate, 0, kMaxRate)) return false;
    if (s.path.empty()) return r.fail(*t, "a replay needs its 'file'");
    // This must follow the test for an empty name, because path_of would turn an empty name into
    // the folder and hide the omission.
    s.path = r.path_of(s.path);
    // The file is read whole before the first poll: a FIFO or a device would hold the start
    // up for as long as its peer is silent.
    struct stat st;
    // A file that is not found, or whose stat fails, is not refused here: it falls through to
    // read_event_file, which looks the path up again and words the error. Since stat follows
    // symbolic links, a link to a regular file passes.
    const HostPath found = find_host_path(s.path);
    if (found.ok() && ::stat(found.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return r.fail(*t, "replay: " + s.path + ": not a regular file (" +
                            (S_ISFIFO(st.st_mode) ? "a FIFO" : S_ISDIR(st.st_mode) ? "a folder" : "a device") +
                            "); a replay is read whole at the start");
    std::string why;
    // The reason may carry the event file's own path and line; it is put behind the laboratory
    // file's line, so the message shows both places.
    if (!read_event_file(s.path, s.words, why)) return r.fail(*t, "replay: " + why);
    lab.replays.push_back(std::move(s));
  }
  return true;
}

bool read_requests(Reader& r, const toml::table& root, LabSpec& lab) {
  std::vector<const toml::table*> list;
  if (!r.tables(root, "request", list)) return false;
  for (const toml::table* t : list) {
    RequestWindow w;
    if (!r.keys(*t, {"line", "from", "until", "after_polls", "hold_polls"}, "a request")) return false;
    if (!t->get("line")) return r.fail(*t, "a request needs its 'line'");
    if (!r.integer(*t, "line", w.line, 0, 5) || !r.number(*t, "from", w.from, 0, 1e300) ||
        !r.number(*t, "until", w.until, 0, 1e300))
      return false;
    // The defaults of RequestWindow take part in this comparison when a bound is left out, also
    // for a request timed in polls. They must therefore satisfy until > from themselves, or such
    // requests would be refused.
    if (w.until <= w.from) return r.fail(*t, "a request's 'until' must come after its 'from'");
    if (t->get("after_polls")) {
      if (t->get("from") || t->get("until")) return r.fail(*t, "a request is timed in seconds or in polls, not both");
      // Without 'hold_polls' the request is held for one poll. The values go through locals, so
      // the window's poll fields change only once both have been accepted.
      int after = 0, hold = 1;
      if (!r.integer(*t, "after_polls", after, 0, 1 << 30) || !r.integer(*t, "hold_polls", hold, 1, 1 << 30))
        return false;
      w.after_polls = after;
      w.hold_polls = hold;
    } else if (t->get("hold_polls")) {
      // Alone, 'hold_polls' would have no starting poll to count from, so it is refused rather
      // than ignored.
      return r.fail(*t, "'hold_polls' goes with 'after_polls'");
    }
    lab.requests.push_back(w);
  }
  return true;
}

bool read_modules(Reader& r, const toml::table& root, LabSpec& lab) {
  std::vector<const toml::table*> list;
  if (!r.tables(root, "module", list)) return false;
  // Indexed by module address, which is why the range check of 0 to 255 has to come before the
  // lookup.
  bool used[256] = {};
  for (const toml::table* t : list) {
    ModuleSpec m;
    // The kind used when the key is absent, since the string reader leaves its output alone then.
    std::string kind = "registers";
    if (!r.keys(*t, {"address", "kind", "registers", "busy_ms", "file"}, "a module")) return false;
    if (!t->get("address")) return r.fail(*t, "a module needs its 'address'");
    if (!r.integer(*t, "address", m.address, 0, 255) || !r.string(*t, "kind", kind)) return false;
    if (used[m.address]) return r.fail(*t, "two modules at address " + std::to_string(m.address));
    used[m.address] = true;
    if (kind == "registers") m.kind = ModuleSpec::kRegisters;
    else if (kind == "serial") m.kind = ModuleSpec::kSerial;
    else if (kind == "printer") m.kind = ModuleSpec::kPrinter;
    else return r.fail(*t, "module kind '" + kind + "' is not registers, serial or printer");
    double busy_ms = 0;
    if (!r.number(*t, "busy_ms", busy_ms, 0, 60000)) return false;
    // The file gives milliseconds and the struct holds seconds: 250 becomes 0.25.
    m.busy_seconds = busy_ms / 1000.0;
    if (const toml::node* n = t->get("registers")) {
      const toml::table* regs = n->as_table();
      if (!regs) return r.fail(*n, "'registers' must be a table of register = value");
      for (auto&& [k, v] : *regs) {
        const std::string key(k.str());
        char* end = nullptr;
        long f = std::strtol(key.c_str(), &end, 10);
        // TOML keys are text, so the number is parsed here. *end catches trailing characters as in
        // "3x"; the empty key needs its own test because strtol gives 0 for it with nothing left
        // over, which would pass as register 0.
        if (key.empty() || *end || f < 0 || f > 15) return r.fail(v, "register keys are registers 0 to 15");
        uint16_t value = 0;
        if (!r.integer_node(v, "register", value, 0, 0xFFFF)) return false;
        m.registers[static_cast<int>(f)] = value;
      }
    }
    // The default is set before the key is read, so it survives only when 'file' is absent. An
    // explicit empty name replaces it and is refused for a printer just below.
    m.file = m.kind == ModuleSpec::kPrinter ? "printer.txt" : "";
    if (!r.string(*t, "file", m.file)) return false;
    if (m.kind == ModuleSpec::kPrinter && m.file.empty()) return r.fail(*t, "a printer needs a 'file'");
    lab.modules.push_back(std::move(m));
  }
  return true;
}

// Unlike the other tables this one has no list of allowed keys: apart from 'line' and 'kind',
// whatever is found is handed on by name in numbers or texts. A misspelt instrument key is
// therefore not noticed here.
bool read_serial(Reader& r, const toml::table& root, LabSpec& lab) {
  std::vector<const toml::table*> list;
  if (!r.tables(root, "serial", list)) return false;
  for (const toml::table* t : list) {
    SerialInstrumentSpec s;
    // Kept as "file:line" text because the parsed document is gone once reading ends; with it the
    // spec can still be traced to its place in the file.
    s.where = r.where(*t);
    if (!r.string(*t, "line", s.line) || !r.string(*t, "kind", s.kind)) return false;
    if (s.line != "bus0" && s.line != "bus1" && s.line != "com1" && s.line != "com2")
      return r.fail(*t, "a serial instrument's 'line' is bus0, bus1, com1 or com2");
    if (s.kind.empty()) return r.fail(*t, "a serial instrument needs its 'kind'");
    // Compares with the instruments already accepted, so the second one on a line is the one
    // reported.
    for (const SerialInstrumentSpec& other : lab.serial)
      if (other.line == s.line) return r.fail(*t, "two instruments on line " + s.line);
    for (auto&& [k, v] : *t) {
      std::string key(k.str());
      if (key == "line" || key == "kind") continue;
      // Integers and floating values both end up as double, and a boolean joins them in the same
      // map as 1 or 0. Lists, tables and dates are refused.
      if (v.is_number()) s.numbers[key] = v.value<double>().value_or(0);
      else if (v.is_string()) s.texts[key] = v.value<std::string>().value_or("");
      else if (v.is_boolean()) s.numbers[key] = v.value<bool>().value_or(false) ? 1 : 0;
      else return r.fail(v, "'" + key + "' of a serial instrument must be a number or a text");
    }
    lab.serial.push_back(std::move(s));
  }
  return true;
}

bool read_sense(Reader& r, const toml::table& root, LabSpec& lab) {
  const toml::node* n = root.get("sense");
  if (!n) return true;
  // There is a single sense table, so [sense] is right and [[sense]], which makes a list, is
  // refused.
  const toml::table* t = n->as_table();
  if (!t) return r.fail(*n, "'sense' must be a table");
  if (!r.keys(*t, {"dwell", "pulse_rate", "scan_hits", "scan_levels"}, "the sense input")) return false;
  if (!r.number(*t, "dwell", lab.sense.dwell, 0, 1e6) || !r.number(*t, "pulse_rate", lab.sense.pulse_rate, 0, 1e6))
    return false;
  if (const toml::node* h = t->get("scan_hits")) {
    const toml::array* a = h->as_array();
    if (!a) return r.fail(*h, "'scan_hits' must be a list of steps");
    for (const toml::node& e : *a) {
      int step = 0;
      if (!r.integer_node(e, "scan_hits", step, 0, 127)) return false;
      // Steps keep the order of the file, and repeated ones are kept too.
      lab.sense.scan_hits.push_back(step);
    }
  }
  if (const toml::node* l = t->get("scan_levels")) {
    const toml::array* a = l->as_array();
    if (!a || a->size() > 128) return r.fail(*l, "'scan_levels' must be a list of up to 128 levels");
    for (const toml::node& e : *a) {
      // The range of -1 to 255 does not fit a byte, hence the signed 16-bit type.
      int16_t level = 0;
      if (!r.integer_node(e, "scan_levels", level, -1, 255)) return false;
      lab.sense.scan_levels.push_back(level);
    }
  }
  return true;
}

bool read_root(Reader& r, const toml::table& root, LabSpec& lab) {
  if (!r.keys(root, {"seed", "fifo_depth", "format", "source", "group", "events", "replay", "request", "module",
                     "serial", "sense"},
              "the laboratory"))
    return false;
  std::string format = "8adc";
  // TOML integers are signed 64-bit, so INT64_MAX is the largest seed a file can express. The
  // depth must be at least 1 and at most 1048576.
  if (!r.integer(root, "seed", lab.seed, 0, INT64_MAX) || !r.integer(root, "fifo_depth", lab.fifo_depth, 1, 1 << 20) ||
      !r.string(root, "format", format))
    return false;
  // The format has to be decided before the tables below, which take their ADC limits and word
  // encoding from it. The refusing branch is reached only when the file gave the key, as the
  // default "8adc" matches, so the node it dereferences exists.
  if (format == "8adc") lab.format = EventFormat::k8Adc;
  else if (format == "4adc") lab.format = EventFormat::k4Adc;
  else return r.fail(*root.get("format"), "'format' is \"8adc\" or \"4adc\"");
  return read_sources(r, root, lab) && read_groups(r, root, lab) && read_scripts(r, root, lab) &&
         read_replays(r, root, lab) && read_requests(r, root, lab) && read_modules(r, root, lab) &&
         read_serial(r, root, lab) && read_sense(r, root, lab);
}

}  // namespace

// Built by hand without passing through Reader, so the rules of read_modules must be kept here by
// whoever edits it: addresses from 0 to 255, no two alike, and a file name for the printer.
LabSpec quiet_lab() {
  LabSpec lab;
  ModuleSpec serial;
  serial.address = 11;
  serial.kind = ModuleSpec::kSerial;
  ModuleSpec printer;
  printer.address = 26;
  printer.kind = ModuleSpec::kPrinter;
  printer.file = "printer.txt";
  lab.modules = {serial, printer};
  return lab;
}

// The name serves twice: it heads every message, and its folder is the base for relative replay
// files. On failure lab may be partly filled, so the caller must not use it.
bool read_lab_text(const std::string& text, const std::string& name, LabSpec& lab, std::string& error) {
  // Starting from a fresh spec matters because the readers append to its lists and leave absent
  // values alone; a reused one would mix two laboratories.
  lab = LabSpec();
  lab.path = name;
  toml::table root;
  try {
    // A syntax error arrives as an exception and is turned into the same "name:line: reason" form
    // and false result as a fault in a value.
    root = toml::parse(text, name);
  } catch (const toml::parse_error& e) {
    error = name + ":" + std::to_string(e.source().begin.line) + ": " + std::string(e.description());
    return false;
  }
  Reader r(name);
  if (!read_root(r, root, lab)) {
    error = r.error;
    return false;
  }
  return true;
}

namespace {

// More than any laboratory file or hand-made event file: a
// file, or a device such as /dev/zero, is read no further.
constexpr size_t kMaxLabFileBytes = 16u << 20;

// Reads a whole file for the laboratory; false with "path: reason".
bool read_small_file(const std::string& path, const char* what, std::string& text, std::string& error) {
  // The lookup can match several names that differ only in case. Then the reading is refused with
  // the clashing names instead of picking one.
  HostPath found = find_host_path(path);
  if (!found.ok()) {
    error = path + ": names " + found.clash + " differ only in case";
    return false;
  }
  // Set when the file goes beyond the limit. It tells a file that was cut off from one that was
  // read whole, which would otherwise look alike.
  bool cut = false;
  if (!read_dos_text_file(found.path, text, kMaxLabFileBytes, &cut)) {
    error = path + ": cannot read the " + what;
    return false;
  }
  if (cut) {
    error = path + ": the " + what + " is larger than 16 MiB";
    return false;
  }
  return true;
}

// One reading of a recorded event file in one form: the words, or what stopped it and how far
// it got.
struct Reading {
  bool ok = false;
  // Set once the reader has opened the file in this form, which is when its count can be used.
  // read_event_file compares it between the forms to judge which one the file is in.
  bool count_read = false;
  bool count_too_large = false;  // a count of eight decimal digits above 65535
  uint32_t count = 0;
  // How many words came through before the end or the fault; the form that got further supplies
  // the message when nothing better decides.
  size_t words = 0;
  std::string error;
};

Reading read_in_form(EventWordReader& r, const std::string& path, WordForm form, std::vector<uint16_t>& words) {
  Reading got;
  words.clear();
  if (r.open(path, form)) {
    got.count_read = true;
    got.count = r.count();
    // Sized to the announced count before reading. After a fault the tail past got.words is still
    // zeros, so the vector is usable only when ok is true.
    words.resize(r.count());
    size_t at = 0;
    while (size_t n = r.next(words.data() + at, words.size() - at)) at += n;
    // The loop ends when the reader gives no more, which may be the end or a fault; failed() on
    // the next line tells the two apart.
    got.words = at;
    got.ok = !r.failed();
  }
  // The fault is recognised by its wording, so this text must stay in step with the message
  // EventWordReader gives.
  got.count_too_large = r.error().find("does not fit 16 bits: a file holds") != std::string::npos;
  got.error = r.error();
  return got;
}

// Hand-made files: the count and the words apart, each decimal, or four hexadecimal digits.
bool read_apart(const std::string& path, std::vector<uint16_t>& words, std::string& error) {
  std::string text;
  if (!read_dos_text_file(path, text, kMaxLabFileBytes)) {
    error = path + ": cannot read the event file";
    return false;
  }
  words.clear();
  // The value -1 means the count has not been read yet, which keeps a true count of 0 apart from a
  // missing one.
  long count = -1;
  long line = 1;
  // Parsing starts at the first newline, so the header line is skipped. The newline itself goes
  // through the loop and moves line to 2 before the first field is read. A text without a newline
  // skips the loop and ends as "no count".
  size_t at = text.find('\n');
  auto fail = [&](const std::string& why) {
    error = path + ":" + std::to_string(line) + ": " + why;
    return false;
  };
  while (at != std::string::npos && at < text.size()) {
    const char c = text[at];
    if (c == '\n') ++line;
    if (c == '\n' || c == ' ' || c == '\t' || c == '\r') {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    const std::string field = text.substr(at, end - at);
    at = end;
    // The length alone picks the base, for the count as well as the words: "123" is decimal 123,
    // "0123" is hexadecimal and gives 291, and "1000" gives 4096. A decimal 1000 has to be written
    // with another length, such as "01000".
    const bool hex = field.size() == 4;
    unsigned long v = 0;
    // Eight digits at most keep strtoul far from overflow: 99999999 is still converted exactly and
    // then refused for being above 65535.
    bool digits = field.size() <= 8;
    for (unsigned char d : field) digits = digits && (hex ? std::isxdigit(d) : std::isdigit(d));
    if (digits) v = std::strtoul(field.c_str(), nullptr, hex ? 16 : 10);
    if (!digits || v > 0xFFFF) return fail("'" + field + "' is not an event word");
    // The first field becomes the count and later ones are words until the count is full; one more
    // is an error rather than being ignored.
    if (count < 0) count = static_cast<long>(v);
    else if (static_cast<long>(words.size()) < count) words.push_back(static_cast<uint16_t>(v));
    else return fail("more words than the count " + std::to_string(count));
  }
  if (count < 0) return fail("no count");
  if (static_cast<long>(words.size()) < count)
    return fail("truncated: " + std::to_string(words.size()) + " of " + std::to_string(count) + " words");
  return true;
}

// A word with bit 15 set cannot come from the FIFO (it is its mark of being empty): the file
// is refused, naming the word's line.
bool no_empty_marks(const std::string& path, WordForm form, std::vector<uint16_t>& words, std::string& error) {
  size_t i = 0;
  while (i < words.size() && !(words[i] & 0x8000)) ++i;
  if (i == words.size()) return true;
  // The words carry no positions, so the file is read again to find the line. One word is taken at
  // a time up to and including word i: for i = 2 that is three calls, after which line() belongs
  // to the offending word.
  EventWordReader r(4096);
  long line = 0;
  if (r.open(path, form)) {
    uint16_t w;
    for (size_t k = 0; k <= i && r.next(&w, 1); ++k) line = r.line();
  }
  // A 16-bit value printed with %04x always takes four characters, so the buffer has room for them
  // and the terminating zero.
  char field[8];
  std::snprintf(field, sizeof field, "%04x", words[i]);
  error = path + ":" + std::to_string(line) + ": '" + field + "' has bit 15 set, the mark of an empty FIFO";
  // Emptied so that a refused file leaves no words behind for the caller.
  words.clear();
  return false;
}

}  // namespace

// The path becomes the name given to read_lab_text, so replay files named relatively are looked
// for beside this file.
bool read_lab_file(const std::string& path, LabSpec& lab, std::string& error) {
  std::string text;
  if (!read_small_file(path, "laboratory file", text, error)) return false;
  return read_lab_text(text, path, lab, error);
}

bool read_event_file(const std::string& path, std::vector<uint16_t>& words, std::string& error) {
  HostPath found = find_host_path(path);
  if (!found.ok()) {
    error = path + ": names " + found.clash + " differ only in case";
    return false;
  }
  // The file does not say its form: the one that reads the whole file is taken. Where none
  // does, the header's count (as the save writes it) says which form the file is in, and a
  // count no file can hold is named as what is wrong; otherwise the reading that got furthest
  // says what is wrong.
  EventWordReader r;
  Reading dec = read_in_form(r, found.path, WordForm::kDecimal, words);
  if (dec.ok) return no_empty_marks(found.path, WordForm::kDecimal, words, error);
  // Copied now because the same reader is opened again for the hexadecimal form; the copy keeps
  // what the decimal attempt found in the header.
  const EventFileHeader header = r.header();
  // These faults do not depend on the form of the words, so trying the others would be pointless
  // and could replace a clear message with a vaguer one. They too are recognised by their wording.
  if (dec.error.find(": no such file") != std::string::npos || dec.error.find(": not a file") != std::string::npos ||
      dec.error.find(": no header line") != std::string::npos) {
    error = dec.error;
    words.clear();
    return false;
  }
  Reading hex = read_in_form(r, found.path, WordForm::kHex, words);
  if (hex.ok) return no_empty_marks(found.path, WordForm::kHex, words, error);
  // The hand-made form is tried last, after both forms the reader knows. Its message ends up in
  // error but is replaced below when it fails as well.
  if (read_apart(found.path, words, error)) return no_empty_marks(found.path, WordForm::kDecimal, words, error);
  words.clear();
  // The order matters. An impossible count wins; then, with numbers in the header, a form that
  // alone could read the count; then a form whose count equals the header's, decimal first.
  // Otherwise progress decides: 200 words in hexadecimal against 10 in decimal gives the
  // hexadecimal message, and a tie gives the decimal one.
  if (dec.count_too_large) error = dec.error;
  else if (header.numbers && dec.count_read != hex.count_read) error = dec.count_read ? dec.error : hex.error;
  else if (header.numbers && dec.count_read && header.count == dec.count) error = dec.error;
  else if (header.numbers && hex.count_read && header.count == hex.count) error = hex.error;
  else error = hex.words > dec.words ? hex.error : dec.error;
  return false;
}

}  // namespace daq
