#pragma once
// The simulated laboratory behind the card ranges: the event card fed by the sources of the
// laboratory file, and the instrument bus with its modules and request lines. Sources are
// deterministic for a given seed: the values drawn do not depend on when the polls come.
// Each emitter draws its values (from the tables of its spectra, platform/spectrum_table.h) and
// its arrival times from streams of a PCG generator of its own.
#include <pcg_random.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/bus_card.h"
#include "platform/bus_modules.h"
#include "platform/clock.h"
#include "platform/event_card.h"
#include "platform/lab.h"
#include "platform/port_backend.h"
#include "platform/spectrum_table.h"

namespace daq {

class SimLab : public PortBackend {
 public:
  explicit SimLab(const Clock& clock) : bus_(clock) {}

  // Builds the devices of a laboratory; false with a reason (an instrument that cannot be
  // built, a bus instrument without a serial module).
  bool build(const LabSpec& lab, std::string& error);

  void attach(PortBus& bus) override;
  void detach(PortBus& bus) override {
    bus.detach(&card_);
    bus.detach(&bus_);
  }
  bool advance(double now, bool running, bool taken) override;
  void poll_point() override;
  bool event_irq() override { return card_.irq(); }
  void interrupt_taken() override { card_.take_pulse(); }
  bool fifo_full() const override { return card_.space() == 0; }
  void run_started() override { ++starts_; }
  uint64_t take_lost() override;
  uint64_t lost_pending() const override { return card_.lost() - lost_reported_; }

  EventCard& card() { return card_; }
  BusCard& bus() { return bus_; }
  // Events put into the FIFO so far, by ADC number.
  uint64_t sent(int adc) const { return sent_[adc & 7]; }
  uint64_t sent_total() const;

 private:
  // A packet of a lane in a window: its time, where its words are, its lane and its size. A
  // run of them ends with the lane's bound (size 0), past which the order is not known yet.
  struct Arrival {
    double time;
    uint32_t from;
    uint16_t lane, size;
  };
  static size_t merge_runs(const Arrival* a, const Arrival* b, Arrival* out);
  struct Packet {
    uint16_t words[8];
    uint16_t tags[8];
    int n = 0;
  };
  struct Emitter {
    enum Kind { kSource, kGroup, kScript, kReplay } kind = kSource;
    size_t index = 0;    // into the laboratory's list of that kind
    double next = -1;    // next arrival of a rate emitter; negative: not scheduled
    int64_t left = 0;    // burst packets (or script words) still to come
    size_t pos = 0;      // script or replay position
    uint64_t starts_seen = 0;
    bool has_pending = false;
    bool blocked = false;  // waits for room in the FIFO during this advance
    Packet pending;
    pcg64 values;  // the values and tags of its packets
    pcg64 times;   // its arrival times
    std::vector<SpectrumTable> spectra;  // a source's one, a group's members in order
  };

  double rate_of(const Emitter& e) const;
  // The time the emitter's next packet is due, or a negative number when nothing is due.
  double due(Emitter& e, double now, bool running);
  void arm(Emitter& e, bool running);
  void make_packet(Emitter& e);
  // A packet of a source or group into words and tags; returns its size.
  int draw_packet(const Emitter& e, pcg64& rng, uint16_t* words, uint16_t* tags) const;
  size_t fill(Emitter& e, double now, double limit, bool at_limit);
  size_t replay_block(Emitter& e);
  // The packets of several sources and groups at their rates, merged in arrival order.
  size_t fill_merged(double now, bool running);
  const Arrival* merge_lanes(size_t k, size_t run_stride, const size_t* drawn);
  const Arrival* sort_lanes(size_t k, size_t run_stride, const size_t* drawn);
  void count_sent(const Emitter& e, const uint16_t* words, size_t n);
  // What a source or group still sends up to now finds the FIFO full: counted as lost at
  // once, however many packets they are.
  void lose_until(Emitter& e, double now);
  double draw_interval(double rate, pcg64& rng);
  void consume(Emitter& e);
  void push(const Packet& p);
  void advance_sense(double now);

  LabSpec lab_;
  EventCard card_;
  BusCard bus_;
  std::vector<Emitter> emitters_;
  // A source or group of fill_merged, its generators and next arrival in registers.
  struct Lane {
    Emitter* e;
    pcg64 values, times;
    double next, rate;
    size_t size;
  };
  std::vector<Lane> lanes_;
  std::vector<Arrival> lane_runs_;  // fill_merged's packets of a window, a run by lane
  std::vector<Arrival> merge_buffer_;  // and merged by time
  std::vector<uint32_t> bucket_starts_, bucket_of_;
  std::vector<uint16_t> lane_words_, lane_tags_;
  uint64_t starts_ = 0;
  uint64_t sent_[8] = {};
  uint64_t lost_reported_ = 0;
  double next_pulse_ = -1;
};

}  // namespace daq
