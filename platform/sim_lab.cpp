#include "platform/sim_lab.h"

#include <boost/random/exponential_distribution.hpp>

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
      if (drawn && !best->has_pending && fill(*best, now, limit, at_limit) > 0) continue;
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
      }
      push(best->pending);
      consume(*best);
    }
  }
}

}  // namespace daq
