#pragma once
// The event card as the handlers read it, and the other port accesses of a run. Every access
// goes to the port bus in the order and width of the card: inline, as the readers run once
// per event inside the interrupt.
#include <cstdint>

#include "app/daq.h"
#include "platform/port_map.h"

namespace daq {

inline constexpr uint16_t kEventWordPort = port_map::kEventWord;
inline constexpr uint16_t kAdvancePort = port_map::kEventAdvance;
inline constexpr uint16_t kTagPort = port_map::kEventTag;
inline constexpr uint16_t kScanControlPort = port_map::kScanControl;
inline constexpr uint16_t kScanStrobePort = port_map::kScanStrobe;
inline constexpr uint16_t kBusStatusPort = port_map::kBusStatus;
inline constexpr uint16_t kPicCommandPort = port_map::kPicCommand;

// One event as a reader takes it from the FIFO.
struct Event {
  uint16_t adc = 0;
  uint16_t value = 0;
  uint16_t word = 0;
  uint16_t tag = 0;
};

// One event in the 8-ADC format into e and the event globals; false when the FIFO is empty or
// no run is in progress (then no port is touched), and e is left as it was. The event is
// handed back in e as well, so a handler need not read it back from the globals.
inline bool read_event(Daq& d, Event& e) {
  Acq& q = d.acq;
  if (!q.acquiring) return false;
  const uint16_t w = q.ports.in16(kEventWordPort);
  if (w & 0x8000) {
    q.event_word = w;
    return false;
  }
  const uint16_t tag = q.ports.in16(kTagPort) & 0x0FFF;
  q.ports.in16(kAdvancePort);
  ++q.events_read;
  e = {static_cast<uint16_t>((w >> 12) & 7), static_cast<uint16_t>(w & 0x0FFF), w, tag};
  q.event_word = w;
  q.event_adc = e.adc;
  q.event_value = e.value;
  q.event_tag = tag;
  return true;
}

// The same in the 4-ADC format: no tag word (e keeps the tag last read), the advance read as
// a byte.
inline bool read_event4(Daq& d, Event& e) {
  Acq& q = d.acq;
  if (!q.acquiring) return false;
  const uint16_t w = q.ports.in16(kEventWordPort);
  if (w & 0x8000) {
    q.event_word = w;
    return false;
  }
  q.ports.in8(kAdvancePort);
  ++q.events_read;
  e = {static_cast<uint16_t>((w >> 13) & 3), static_cast<uint16_t>((w & 0x1FFF) >> 1), w, q.event_tag};
  q.event_word = w;
  q.event_adc = e.adc;
  q.event_value = e.value;
  return true;
}

// The 8-ADC reader for a handler that reads nothing of the event globals while it drains
// the FIFO: the same port accesses as read_event, with the globals and the count of events
// read kept in hand and written once by done(), as the reads would have left them (writing
// them for every event would cost about as much as counting it).
class EventDrain {
 public:
  explicit EventDrain(Daq& d) : q_(d.acq) {}

  bool next(Event& e) {
    if (!q_.acquiring) return false;
    const uint16_t w = q_.ports.in16(kEventWordPort);
    word_ = w;
    if (w & 0x8000) return false;
    const uint16_t tag = q_.ports.in16(kTagPort) & 0x0FFF;
    q_.ports.in16(kAdvancePort);
    e = {static_cast<uint16_t>(w >> 12), static_cast<uint16_t>(w & 0x0FFF), w, tag};  // bit 15 is clear
    ++events_;
    return true;
  }
  // last: the event that the last successful next() gave.
  void done(const Event& last) {
    if (events_) {
      q_.event_adc = last.adc;
      q_.event_value = last.value;
      q_.event_tag = last.tag;
      q_.events_read += events_;
    }
    if (word_ >= 0) q_.event_word = static_cast<uint16_t>(word_);
  }

 private:
  Acq& q_;
  int32_t word_ = -1;  // the word of the last read of the FIFO, -1 before any
  uint64_t events_ = 0;
};

// The readers into the event globals only: 1 for an event, 0 as above.
inline int read_event(Daq& d) {
  Event e;
  return read_event(d, e);
}
inline int read_event4(Daq& d) {
  Event e;
  return read_event4(d, e);
}

// The non-specific end of interrupt that closes every event interrupt.
inline void end_of_interrupt(Daq& d) { d.acq.ports.out8(kPicCommandPort, 0x20); }

// The active request lines from the bus status byte: bit k set while line k is active.
inline uint16_t request_bits(Daq& d) {
  return static_cast<uint16_t>((~d.acq.ports.in8(kBusStatusPort) & 0xFF) >> 2);
}

}  // namespace daq
