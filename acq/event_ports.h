#pragma once
// The event card as the handlers read it, and the other port accesses of a run. Every access
// goes to the port bus in the order and width of the card: inline, as the readers run once
// per event inside the interrupt.
#include <cstdint>

#include "app/daq.h"

namespace daq {

inline constexpr uint16_t kEventWordPort = 0x300;
inline constexpr uint16_t kAdvancePort = 0x302;
inline constexpr uint16_t kTagPort = 0x304;
inline constexpr uint16_t kScanControlPort = 0x305;
inline constexpr uint16_t kScanStrobePort = 0x306;
inline constexpr uint16_t kBusStatusPort = 0x312;
inline constexpr uint16_t kPicCommandPort = 0x20;

// One event in the 8-ADC format into the event globals; 0 when the FIFO is empty or no run
// is in progress (then no port is touched).
inline int read_event(Daq& d) {
  Acq& q = d.acq;
  if (!q.acquiring) return 0;
  const uint16_t w = q.ports.in16(kEventWordPort);
  q.event_word = w;
  if (w & 0x8000) return 0;
  q.event_adc = (w >> 12) & 7;
  q.event_value = w & 0x0FFF;
  q.event_tag = q.ports.in16(kTagPort) & 0x0FFF;
  q.ports.in16(kAdvancePort);
  return 1;
}

// The same in the 4-ADC format: no tag word, the advance read as a byte.
inline int read_event4(Daq& d) {
  Acq& q = d.acq;
  if (!q.acquiring) return 0;
  const uint16_t w = q.ports.in16(kEventWordPort);
  q.event_word = w;
  if (w & 0x8000) return 0;
  q.event_adc = (w >> 13) & 3;
  q.event_value = (w & 0x1FFF) >> 1;
  q.ports.in8(kAdvancePort);
  return 1;
}

// The non-specific end of interrupt that closes every event interrupt.
inline void end_of_interrupt(Daq& d) { d.acq.ports.out8(kPicCommandPort, 0x20); }

// The active request lines from the bus status byte: bit k set while line k is active.
inline uint16_t request_bits(Daq& d) {
  return static_cast<uint16_t>((~d.acq.ports.in8(kBusStatusPort) & 0xFF) >> 2);
}

}  // namespace daq
