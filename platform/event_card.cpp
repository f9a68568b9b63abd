#include "platform/event_card.h"
#include "platform/port_map.h"

namespace daq {

void EventCard::configure(size_t depth, EventFormat format) {
  fifo_.configure(depth);
  format_ = format;
}

uint8_t EventCard::in8(uint16_t port) {
  switch (port) {
    case port_map::kEventWord: {
      // While a scan runs (control 0xC0) the sense bit tells whether the current step hit.
      if (control_ == 0xC0) return scan_sense();
      return sense_ ? 1 : 0;
    }
    case port_map::kEventAdvance: fifo_.advance(); return 0xFF;
    default: return 0xFF;
  }
}

void EventCard::out8(uint16_t port, uint8_t value) {
  switch (port) {
    case port_map::kEventTag: step_value_ = value; break;
    case port_map::kScanControl:
      // 0x80 resets the scan; the strobes that follow while the control is 0xC0 step it.
      if (value == 0x80) scan_step_ = 0;
      control_ = value;
      break;
    case port_map::kScanStrobe:
      if (control_ == 0xC0) ++scan_step_;
      break;
    default: break;
  }
}

}  // namespace daq
