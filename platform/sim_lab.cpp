#include "platform/sim_lab.h"

#include <boost/random/exponential_distribution.hpp>
#include <boost/random/poisson_distribution.hpp>

#include <algorithm>
#include <cmath>

#include "platform/port_map.h"

namespace daq {

namespace {

double uniform(pcg64& rng) { return static_cast<double>(rng() >> 11) * (1.0 / 9007199254740992.0); }

int adc_of(EventFormat f, uint16_t word) { return f == EventFormat::k4Adc ? (word >> 13) & 3 : (word >> 12) & 7; }

}  // namespace

bool SimLab::build(const LabSpec& lab, std::string& error) {
  lab_ = lab;
  card_.configure(lab.fifo_depth, lab.format);
  std::vector<uint8_t> hits(128, 0);
  for (int step : lab.sense.scan_hits) hits[static_cast<size_t>(step) & 127] = 1;
  card_.set_scan_hits(std::move(hits));
  card_.set_scan_levels(lab.sense.scan_levels);
  bus_.set_request_windows(lab.requests);

  SerialModule* serial = nullptr;
  for (const ModuleSpec& m : lab.modules) {
    switch (m.kind) {
      case ModuleSpec::kRegisters: {
        auto r = std::make_unique<RegisterModule>(m.busy_seconds);
        for (auto [f, v] : m.registers) r->set(f, v);
        bus_.plug(m.address, std::move(r));
        break;
      }
      case ModuleSpec::kSerial: {
        auto s = std::make_unique<SerialModule>();
        if (!serial || m.address == 11) serial = s.get();
        bus_.plug(m.address, std::move(s));
        break;
      }
      case ModuleSpec::kPrinter: bus_.plug(m.address, std::make_unique<PrinterModule>(m.file)); break;
    }
  }
  for (const SerialInstrumentSpec& s : lab.serial) {
    if (s.line != "bus0" && s.line != "bus1") continue;
    if (!serial) {
      error = s.where + ": an instrument on " + s.line + " needs a serial module on the bus";
      return false;
    }
    std::string why;
    std::unique_ptr<SerialPeer> peer = make_serial_instrument(s, why);
    if (!peer) {
      error = s.where + ": " + why;
      return false;
    }
    serial->connect(s.line == "bus0" ? 0 : 1, std::move(peer));
  }

  emitters_.clear();
  auto add = [&](Emitter::Kind kind, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      Emitter e;
      e.kind = kind;
      e.index = i;
      e.values.seed(lab.seed, 2 * emitters_.size());
      e.times.seed(lab.seed, 2 * emitters_.size() + 1);
      if (kind == Emitter::kSource) e.spectra.emplace_back(lab.sources[i].spectrum);
      if (kind == Emitter::kGroup)
        for (const Spectrum& member : lab.groups[i].members) e.spectra.emplace_back(member);
      emitters_.push_back(std::move(e));
    }
  };
  add(Emitter::kScript, lab.scripts.size());
  add(Emitter::kSource, lab.sources.size());
  add(Emitter::kGroup, lab.groups.size());
  add(Emitter::kReplay, lab.replays.size());
  return true;
}

void SimLab::attach(PortBus& bus) {
  card_.attach(bus);
  bus.attach(port_map::kBusCard, port_map::kCardPorts, &bus_);
}

uint64_t SimLab::sent_total() const {
  uint64_t n = 0;
  for (uint64_t s : sent_) n += s;
  return n;
}

uint64_t SimLab::take_lost() {
  uint64_t n = card_.lost() - lost_reported_;
  lost_reported_ = card_.lost();
  return n;
}

double SimLab::rate_of(const Emitter& e) const {
  switch (e.kind) {
    case Emitter::kSource: return lab_.sources[e.index].timing.rate;
    case Emitter::kGroup: return lab_.groups[e.index].timing.rate;
    case Emitter::kReplay: return lab_.replays[e.index].rate;
    default: return 0;
  }
}

double SimLab::draw_interval(double rate, pcg64& rng) {
  // The ziggurat of Boost.Random: exponential deviates from tables, rarely a logarithm.
  return boost::random::exponential_distribution<double>(rate)(rng);
}

// Takes note of the starts since the last advance: bursts and start scripts are armed, rate
// emitters are scheduled afresh from the first poll of the run.
void SimLab::arm(Emitter& e, bool running) {
  if (!running && rate_of(e) > 0) e.next = -1;
  if (e.starts_seen == starts_) return;
  bool first = e.starts_seen == 0;
  e.starts_seen = starts_;
  e.next = -1;
  if (e.kind == Emitter::kSource || e.kind == Emitter::kGroup) {
    const Timing& t = e.kind == Emitter::kSource ? lab_.sources[e.index].timing : lab_.groups[e.index].timing;
    if (t.burst >= 0 && (first || t.every_start)) e.left = t.burst;
  } else if (e.kind == Emitter::kScript) {
    const EventScriptSpec& s = lab_.scripts[e.index];
    if (s.at < 0 && (first || s.every_start)) {
      e.pos = 0;
      e.left = static_cast<int64_t>(s.words.size());
    }
  }
}

double SimLab::due(Emitter& e, double now, bool running) {
  auto scheduled = [&](double rate) {
    if (e.next < 0) e.next = now + draw_interval(rate, e.times);
    return e.next <= now ? e.next : -1.0;
  };
  switch (e.kind) {
    case Emitter::kSource:
    case Emitter::kGroup: {
      if (!running) return -1;
      const Timing& t = e.kind == Emitter::kSource ? lab_.sources[e.index].timing : lab_.groups[e.index].timing;
      if (t.burst >= 0) return e.left > 0 ? 0 : -1;
      return t.rate > 0 ? scheduled(t.rate) : -1;
    }
    case Emitter::kScript: {
      const EventScriptSpec& s = lab_.scripts[e.index];
      if (s.at < 0) return running && e.left > 0 ? 0 : -1;
      return e.pos < s.words.size() && now >= s.at ? s.at : -1;
    }
    case Emitter::kReplay: {
      const ReplaySpec& r = lab_.replays[e.index];
      if (!running || e.pos >= r.words.size()) return -1;
      return r.rate > 0 ? scheduled(r.rate) : 0;
    }
  }
  return -1;
}

int SimLab::draw_packet(const Emitter& e, pcg64& rng, uint16_t* words, uint16_t* tags) const {
  if (e.kind == Emitter::kSource) {
    const SourceSpec& s = lab_.sources[e.index];
    words[0] = encode_event_word(lab_.format, s.adc, e.spectra[0].draw(rng()));
    tags[0] = s.tag;
    return 1;
  }
  const GroupSpec& g = lab_.groups[e.index];
  const uint16_t tag = g.tags[static_cast<size_t>(uniform(rng) * static_cast<double>(g.tags.size())) % g.tags.size()];
  int n = 0;
  for (const SpectrumTable& member : e.spectra) {
    words[n] = encode_event_word(lab_.format, g.first_adc + n, member.draw(rng()));
    tags[n++] = tag;
  }
  return n;
}

void SimLab::make_packet(Emitter& e) {
  Packet& p = e.pending;
  p.n = 0;
  switch (e.kind) {
    case Emitter::kSource:
    case Emitter::kGroup: p.n = draw_packet(e, e.values, p.words, p.tags); break;
    case Emitter::kScript: {
      const ScriptWord& w = lab_.scripts[e.index].words[e.pos];
      p.words[0] = w.word;
      p.tags[0] = w.tag;
      p.n = 1;
      break;
    }
    case Emitter::kReplay: {
      uint16_t w = lab_.replays[e.index].words[e.pos];
      p.words[0] = lab_.format == EventFormat::k8Adc ? w : encode_event_word(lab_.format, (w >> 12) & 7, w & 0x0FFF);
      p.tags[0] = 0;
      p.n = 1;
      break;
    }
  }
  e.has_pending = true;
}

void SimLab::consume(Emitter& e) {
  e.has_pending = false;
  switch (e.kind) {
    case Emitter::kSource:
    case Emitter::kGroup:
      if (e.left > 0) --e.left;
      else e.next += draw_interval(rate_of(e), e.times);
      break;
    case Emitter::kScript:
      ++e.pos;
      if (e.left > 0) --e.left;
      break;
    case Emitter::kReplay:
      ++e.pos;
      if (rate_of(e) > 0) e.next += draw_interval(rate_of(e), e.times);
      break;
  }
}

void SimLab::push(const Packet& p) {
  for (int i = 0; i < p.n; ++i)
    if (card_.push_word(p.words[i], p.tags[i]) && !(p.words[i] & 0x8000)) ++sent_[adc_of(lab_.format, p.words[i])];
}

void SimLab::advance_sense(double now) {
  if (lab_.sense.dwell > 0) card_.set_sense(static_cast<int64_t>(std::floor(now / lab_.sense.dwell)) & 1);
}

// The packets of a source or group while it stays first (a burst, or arrivals at its rate
// before limit, or at limit when at_limit) and the FIFO has room for them: drawn in the order
// and from the random numbers that one packet at a time would take, and pushed in blocks.
// Returns how many were pushed.
size_t SimLab::fill(Emitter& e, double now, double limit, bool at_limit) {
  constexpr size_t kBlockWords = 256;
  const bool source = e.kind == Emitter::kSource;
  const Timing& timing = source ? lab_.sources[e.index].timing : lab_.groups[e.index].timing;
  const bool burst = timing.burst >= 0;
  boost::random::exponential_distribution<double> interval(burst ? 1.0 : timing.rate);
  const size_t size = source ? 1 : e.spectra.size();
  // The generator and the emitter's state in registers while the packets come.
  pcg64 values = e.values, times = e.times;
  double next = e.next;
  int64_t left = e.left;
  auto comes = [&] { return burst ? left > 0 : next <= now && (next < limit || (at_limit && next == limit)); };
  auto arrived = [&] {
    if (burst) --left;
    else next += interval(times);
  };
  uint16_t words[kBlockWords + 8], tags[kBlockWords + 8];
  size_t packets = 0;
  for (;;) {
    const size_t room = std::min(card_.space(), kBlockWords);
    size_t n = 0;
    if (source) {
      // A source's words differ only in their values.
      const SpectrumTable& spectrum = e.spectra[0];
      const SourceSpec& s = lab_.sources[e.index];
      for (; n < room && comes(); ++n, arrived()) {
        words[n] = encode_event_word(lab_.format, s.adc, spectrum.draw(values()));
        tags[n] = s.tag;
      }
      sent_[adc_of(lab_.format, encode_event_word(lab_.format, s.adc, 0))] += n;
    } else {
      for (; n + size <= room && comes(); arrived()) n += static_cast<size_t>(draw_packet(e, values, words + n, tags + n));
      for (size_t i = 0; i < n; ++i) ++sent_[adc_of(lab_.format, words[i])];
    }
    if (n == 0) break;
    card_.push_block(words, tags, n);
    packets += n / size;
    if (n + size <= room) break;  // the time or the burst ran out before the room
  }
  e.values = values;
  e.times = times;
  e.next = next;
  e.left = left;
  return packets;
}

// The next words of a fast replay, as many as the FIFO has room for, pushed in blocks; returns
// how many.
size_t SimLab::replay_block(Emitter& e) {
  constexpr size_t kBlockWords = 1024;
  const std::vector<uint16_t>& all = lab_.replays[e.index].words;
  uint16_t words[kBlockWords], tags[kBlockWords] = {};
  size_t pushed = 0;
  while (e.pos < all.size()) {
    const size_t n = std::min({card_.space(), kBlockWords, all.size() - e.pos});
    if (n == 0) break;
    const uint16_t* from = all.data() + e.pos;
    for (size_t i = 0; i < n; ++i) {
      const uint16_t w = from[i];
      words[i] = lab_.format == EventFormat::k8Adc ? w : encode_event_word(lab_.format, (w >> 12) & 7, w & 0x0FFF);
      ++sent_[adc_of(lab_.format, words[i])];
    }
    card_.push_block(words, tags, n);
    e.pos += n;
    pushed += n;
  }
  return pushed;
}

// Two runs of arrivals merged by time into out, up to the first bound taken (which ends out
// too). The left run holds the lanes earlier in the list, so it goes first at equal times.
// Which run goes next is a coin toss the predictor cannot learn, so the step has no branch
// but for the bound; the time after each head is read a step ahead, which keeps the load off
// the chain from one comparison to the next.
size_t SimLab::merge_runs(const Arrival* a, const Arrival* b, Arrival* out) {
  double ta = a->time, tb = b->time;
  for (size_t n = 0;;) {
    const double after_a = a->size ? a[1].time : ta, after_b = b->size ? b[1].time : tb;
    const bool left = ta <= tb;
    const Arrival* x = left ? a : b;
    out[n++] = *x;
    if (x->size == 0) return n;
    a += left;
    b += !left;
    ta = left ? after_a : ta;
    tb = left ? tb : after_b;
  }
}

// The lanes' runs of a window merged into one run, ties in the order of the lanes (the order
// of the laboratory file). Two lanes, the common case, take the branch-free merge of two
// runs; more are sorted by buckets of time (see sort_lanes).
const SimLab::Arrival* SimLab::merge_lanes(size_t k, size_t run_stride, const size_t* drawn) {
  if (k == 1) return lane_runs_.data();
  if (k == 2) {
    merge_runs(&lane_runs_[0], &lane_runs_[run_stride], merge_buffer_.data());
    return merge_buffer_.data();
  }
  return sort_lanes(k, run_stride, drawn);
}

// Three lanes or more: the merge ends at the first bound, the earliest (lowest lane at equal
// times), so each lane gives the packets that come before it, a prefix of its run. Those go
// into as many buckets of time as there are packets, lane after lane (Poisson arrivals fall
// evenly, about one to a bucket), and one pass of insertion sort puts each bucket in order: a
// few steps a packet however many lanes there are, where a merge by heads compares them all.
// The sort is stable, so equal times stay in the order of the lanes.
const SimLab::Arrival* SimLab::sort_lanes(size_t k, size_t run_stride, const size_t* drawn) {
  Arrival stop = lane_runs_[drawn[0]];
  size_t stop_lane = 0;
  for (size_t i = 1; i < k; ++i) {
    const Arrival& bound = lane_runs_[i * run_stride + drawn[i]];
    if (bound.time < stop.time) stop = bound, stop_lane = i;
  }
  size_t before[16], total = 0;
  double first = INFINITY, last = -INFINITY;
  for (size_t i = 0; i < k; ++i) {
    const Arrival* run = &lane_runs_[i * run_stride];
    // A lane before the stop's goes first at its time; the stop's own lane is all before it.
    const bool at_stop_too = i <= stop_lane;
    before[i] = static_cast<size_t>(std::partition_point(run, run + drawn[i], [&](const Arrival& x) {
                                      return x.time < stop.time || (at_stop_too && x.time == stop.time);
                                    }) - run);
    if (before[i] == 0) continue;
    total += before[i];
    first = std::min(first, run[0].time);
    last = std::max(last, run[before[i] - 1].time);
  }
  Arrival* out = merge_buffer_.data();
  if (total > 0) {
    const double scale = last > first ? static_cast<double>(total) / (last - first) : 0;
    bucket_starts_.assign(total + 1, 0);
    bucket_of_.resize(total);
    uint32_t* bucket = bucket_of_.data();
    for (size_t i = 0; i < k; ++i) {
      const Arrival* run = &lane_runs_[i * run_stride];
      for (size_t p = 0; p < before[i]; ++p, ++bucket) {
        *bucket = static_cast<uint32_t>(std::min(static_cast<double>(total - 1), (run[p].time - first) * scale));
        ++bucket_starts_[*bucket + 1];
      }
    }
    for (size_t b = 1; b <= total; ++b) bucket_starts_[b] += bucket_starts_[b - 1];
    bucket = bucket_of_.data();
    for (size_t i = 0; i < k; ++i) {
      const Arrival* run = &lane_runs_[i * run_stride];
      for (size_t p = 0; p < before[i]; ++p) out[bucket_starts_[*bucket++]++] = run[p];
    }
    for (size_t j = 1; j < total; ++j) {
      const Arrival x = out[j];
      size_t at = j;
      for (; at > 0 && out[at - 1].time > x.time; --at) out[at] = out[at - 1];
      out[at] = x;
    }
  }
  out[total] = stop;
  return out;
}

// The words of a lane's packets that went into the FIFO counted by ADC: a source's all on its
// own ADC, a group's word by word.
void SimLab::count_sent(const Emitter& e, const uint16_t* words, size_t n) {
  if (e.kind == Emitter::kSource) {
    sent_[adc_of(lab_.format, encode_event_word(lab_.format, lab_.sources[e.index].adc, 0))] += n;
    return;
  }
  for (size_t i = 0; i < n; ++i) ++sent_[adc_of(lab_.format, words[i])];
}

// The packets of the sources and groups at a rate that are due (two or more), merged in the
// order of their arrival times, ties in the order of the laboratory file, for as long as they
// come before the rival (the first of the other emitters, which goes first at its own time
// when it comes earlier in the list) and the FIFO has room. Each takes its values and times
// from its own generators in its own order, as one packet at a time would. The work goes in
// windows of time: each lane draws its packets of the window in a tight loop of its own, then
// the lanes are merged by time; what the FIFO had no room for is drawn again from the lane's
// state before the window, so the generators stand exactly after the packets pushed.
size_t SimLab::fill_merged(double now, bool running) {
  constexpr size_t kWindowWords = 256;
  constexpr size_t kLanePackets = 4 * kWindowWords;
  lanes_.clear();
  if (card_.space() == 0) return 0;
  const Emitter* rival = nullptr;
  double limit = INFINITY;
  double words_per_second = 0;
  for (Emitter& e : emitters_) {
    if (e.blocked) continue;
    bool lane = !e.has_pending && (e.kind == Emitter::kSource || e.kind == Emitter::kGroup);
    if (lane) {
      const Timing& t = e.kind == Emitter::kSource ? lab_.sources[e.index].timing : lab_.groups[e.index].timing;
      lane = t.burst < 0 && t.rate > 0 && e.next >= 0;
      if (lane && e.next <= now) {
        Lane l{&e, e.values, e.times, e.next, t.rate, e.kind == Emitter::kSource ? 1 : e.spectra.size()};
        words_per_second += t.rate * static_cast<double>(l.size);
        lanes_.push_back(l);
      }
    }
    if (lane) continue;
    const double t = due(e, now, running);
    if (t >= 0 && (!rival || t < limit)) {
      rival = &e;
      limit = t;
    }
  }
  const size_t run_stride = kLanePackets + 1, word_stride = kLanePackets * 8 + 8;
  if (lane_runs_.size() < lanes_.size() * run_stride) {
    lane_runs_.resize(lanes_.size() * run_stride);
    merge_buffer_.resize(lane_runs_.size());
    lane_words_.resize(lanes_.size() * word_stride);
    lane_tags_.resize(lane_words_.size());
  }
  const double window = static_cast<double>(kWindowWords) / words_per_second;
  // A lane draws its packets from its own state while they come before the end of the window,
  // now and the rival, at most max of them; returns how many.
  auto draw_lane = [&](Lane& l, size_t lane, double end, size_t max) {
    const Emitter& e = *l.e;
    Arrival* run = &lane_runs_[lane * run_stride];
    uint16_t* words = &lane_words_[lane * word_stride];
    uint16_t* tags = &lane_tags_[lane * word_stride];
    pcg64 values = l.values, arrivals = l.times;
    double next = l.next;
    boost::random::exponential_distribution<double> interval(l.rate);
    const auto id = static_cast<uint16_t>(lane);
    const auto size = static_cast<uint16_t>(l.size);
    const auto first_word = static_cast<uint32_t>(lane * word_stride);
    size_t n = 0, w = 0;
    const bool no_rival_tie = !rival || !(l.e < rival);
    auto comes = [&] { return next < end && next <= now && (next < limit || (next == limit && !no_rival_tie)); };
    if (e.kind == Emitter::kSource) {
      const SpectrumTable& spectrum = e.spectra[0];
      const SourceSpec& s = lab_.sources[e.index];
      for (; n < max && comes(); ++n, next += interval(arrivals)) {
        run[n] = {next, first_word + static_cast<uint32_t>(n), id, 1};
        words[n] = encode_event_word(lab_.format, s.adc, spectrum.draw(values()));
        tags[n] = s.tag;
      }
    } else {
      for (; n < max && comes(); ++n, next += interval(arrivals)) {
        run[n] = {next, first_word + static_cast<uint32_t>(w), id, size};
        w += static_cast<size_t>(draw_packet(e, values, words + w, tags + w));
      }
    }
    l.values = values;
    l.times = arrivals;
    l.next = next;
    return n;
  };
  size_t drawn[16], taken[16];
  uint16_t block[kLanePackets * 8 + 8], block_tags[kLanePackets * 8 + 8];
  size_t packets = 0;
  std::vector<Lane> before;
  for (bool more = !lanes_.empty() && lanes_.size() <= 16; more;) {
    double start = INFINITY;
    for (const Lane& l : lanes_) start = std::min(start, l.next);
    const double end = start + window;
    before = lanes_;
    bool any = false;
    const size_t k = lanes_.size();
    for (size_t i = 0; i < k; ++i) {
      drawn[i] = draw_lane(lanes_[i], i, end, kLanePackets);
      taken[i] = 0;
      any = any || drawn[i] > 0;
      // Each run ends at its bound: nothing more of the window when the lane drew all of it,
      // its next arrival when it stopped at its capacity, where the merge must stop too.
      lane_runs_[i * run_stride + drawn[i]] = {drawn[i] == kLanePackets ? lanes_[i].next : INFINITY, 0,
                                               static_cast<uint16_t>(i), 0};
    }
    if (!any) break;  // nothing before now and the rival
    const Arrival* merged = merge_lanes(k, run_stride, drawn);
    // The packets in their order into a block for the FIFO, as many as it has room for.
    const size_t room = std::min(card_.space(), sizeof block / sizeof block[0] - 8);
    size_t n = 0;
    bool full = false;
    // A packet is copied as eight words whatever its size (the buffers have room past their
    // last packet): one move in place of a loop of its length.
    for (const Arrival* x = merged; x->size != 0; ++x) {
      if (n + x->size > room) {
        full = true;
        break;
      }
      std::copy_n(&lane_words_[x->from], 8, block + n);
      std::copy_n(&lane_tags_[x->from], 8, block_tags + n);
      n += x->size;
      ++taken[x->lane];
    }
    if (n > 0) card_.push_block(block, block_tags, n);
    for (size_t i = 0; i < k; ++i) {
      packets += taken[i];
      count_sent(*lanes_[i].e, &lane_words_[i * word_stride], taken[i] * lanes_[i].size);
      // A lane whose packets were not all taken stands after the ones that were.
      if (taken[i] == drawn[i]) continue;
      lanes_[i] = before[i];
      draw_lane(lanes_[i], i, INFINITY, taken[i]);
      more = false;
    }
    if (full) more = false;
  }
  for (Lane& l : lanes_) {
    l.e->values = l.values;
    l.e->times = l.times;
    l.e->next = l.next;
  }
  return packets;
}

void SimLab::lose_until(Emitter& e, double now) {
  const size_t size = e.kind == Emitter::kSource ? 1 : e.spectra.size();
  uint64_t packets = 0;
  if (e.left > 0) {
    packets = static_cast<uint64_t>(e.left);
    e.left = 0;
  } else if (e.next >= 0 && e.next <= now) {
    // Arrivals at a rate are a Poisson process: how many come after the next one up to now
    // is one draw, and the first after now is as far off as if it started there.
    const double rate = rate_of(e);
    const double mean = rate * (now - e.next);
    packets = 1;
    if (mean > 0) packets += boost::random::poisson_distribution<uint64_t, double>(mean)(e.times);
    e.next = now + draw_interval(rate, e.times);
  }
  card_.add_lost(packets * size);
}

// Request lines timed in polls count from the first start.
void SimLab::poll_point() {
  if (starts_ > 0) bus_.count_poll();
}

bool SimLab::advance(double now, bool running, bool taken) {
  advance_sense(now);
  if (lab_.sense.pulse_rate > 0) {
    // Test interrupts: one pulse is latched at a time, as on the interrupt line.
    const double period = 1.0 / lab_.sense.pulse_rate;
    if (!running) next_pulse_ = -1;
    else if (next_pulse_ < 0) next_pulse_ = now + period;
    else if (next_pulse_ <= now) {
      if (!card_.irq()) card_.add_pulse();
      next_pulse_ = now - next_pulse_ > 1.0 ? now + period : next_pulse_ + period;
    }
  }
  for (Emitter& e : emitters_) {
    arm(e, running);
    e.blocked = false;
  }
  for (;;) {
    // The emitter due first goes on alone for as long as it stays first: until its next packet
    // is due after that of the rival (the first of the others), or with it when the rival
    // comes earlier in the list.
    Emitter* best = nullptr;
    Emitter* rival = nullptr;
    double best_t = 0, rival_t = 0;
    for (Emitter& e : emitters_) {
      if (e.blocked) continue;
      double t = due(e, now, running);
      if (t < 0) continue;
      if (!best || t < best_t) {
        if (best && (!rival || best_t < rival_t || (best_t == rival_t && best < rival))) {
          rival = best;
          rival_t = best_t;
        }
        best = &e;
        best_t = t;
      } else if (!rival || t < rival_t) {
        rival = &e;
        rival_t = t;
      }
    }
    if (!best) return false;
    const double limit = rival ? rival_t : INFINITY;
    const bool at_limit = rival && best < rival;
    for (double t = best_t; t >= 0 && (t < limit || (at_limit && t == limit)); t = due(*best, now, running)) {
      const bool drawn = best->kind == Emitter::kSource || best->kind == Emitter::kGroup;
      if (drawn && !best->has_pending) {
        const bool merged = best->next >= 0 && rival && rival->next >= 0 && rival->next <= now &&
                            (rival->kind == Emitter::kSource || rival->kind == Emitter::kGroup);
        if (merged ? fill_merged(now, running) > 0 : fill(*best, now, limit, at_limit) > 0) continue;
      }
      if (best->kind == Emitter::kReplay && rate_of(*best) == 0) {
        // A fast replay goes in blocks, as much as the FIFO has room for, and waits for room.
        if (replay_block(*best) > 0) continue;
        if (taken) return true;  // the handler makes room first
        best->blocked = true;
        break;
      }
      // One packet at a time: one that has no room, or an event script's or replay's word.
      if (!best->has_pending) make_packet(*best);
      if (card_.space() < static_cast<size_t>(best->pending.n)) {
        if (taken) return true;  // the handler makes room first
        if (best->kind == Emitter::kReplay && rate_of(*best) == 0) {
          best->blocked = true;  // a fast replay waits for room and loses nothing
          break;
        }
        if (drawn) {
          // Nobody makes room during this advance: the rest of the source is lost.
          card_.add_lost(static_cast<uint64_t>(best->pending.n));
          consume(*best);
          lose_until(*best, now);
          best->blocked = true;
          break;
        }
      }
      push(best->pending);
      consume(*best);
    }
  }
}

}  // namespace daq
