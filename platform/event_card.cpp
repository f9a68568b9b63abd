#include "platform/event_card.h"

namespace daq {

void EventCard::configure(size_t depth, EventFormat format) {
  fifo_.configure(depth);
  format_ = format;
}

uint8_t EventCard::in8(uint16_t port) {
  switch (port) {
    case 0x300: {
      // While a scan runs (control 0xC0) the sense bit tells whether the current step hit.
      if (control_ == 0xC0) return scan_sense();
      return sense_ ? 1 : 0;
    }
    case 0x302: fifo_.advance(); return 0xFF;
    default: return 0xFF;
  }
}

void EventCard::out8(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x304: step_value_ = value; break;
    case 0x305:
      // 0x80 resets the scan; the strobes that follow while the control is 0xC0 step it.
      if (value == 0x80) scan_step_ = 0;
      control_ = value;
      break;
    case 0x306:
      if (control_ == 0xC0) ++scan_step_;
      break;
    default: break;
  }
}

}  // namespace daq
