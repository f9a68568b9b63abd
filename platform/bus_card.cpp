/*
 * Turns port accesses into cycles of the plugged modules. A command word stays latched, and each
 * data write then runs one cycle on the module it addresses; the word read waits for a later data
 * read. Status is worked out afresh at each read from the latched command, the last response and
 * the request lines.
 */
#include "platform/bus_card.h"
#include "platform/port_map.h"

namespace daq {

uint8_t BusCard::active_requests() const {
  uint8_t bits = forced_;
  if (!windows_.empty()) {
    double now = clock_.seconds();
    for (const RequestWindow& w : windows_) {
      // The end is exclusive: after_polls 3 with hold_polls 2 is active at polls 3 and 4.
      const bool active = w.after_polls >= 0 ? polls_ >= w.after_polls && polls_ < w.after_polls + w.hold_polls
                                             : now >= w.from && now < w.until;
      if (active) bits |= static_cast<uint8_t>(1u << w.line);
    }
  }
  return bits & 0x3F;
}

void BusCard::force_request(int line, bool active) {
  if (active) forced_ |= static_cast<uint8_t>(1u << line);
  else forced_ &= static_cast<uint8_t>(~(1u << line));
}

uint8_t BusCard::in8(uint16_t port) {
  switch (port) {
    case port_map::kBusReadData: return static_cast<uint8_t>(read_data_);
    case port_map::kBusStatus: {
      uint8_t status = static_cast<uint8_t>(~(active_requests() << 2)) & 0xFC;
      if (no_response_) status |= 1;
      BusModule* m = command_ ? module(command_ & 0xFF) : nullptr;
      if (m && m->busy(clock_.seconds())) status |= 2;
      return status;
    }
    default: return 0xFF;
  }
}

uint16_t BusCard::in16(uint16_t port) {
  if (port == port_map::kBusReadData) return read_data_;
  return in8(port);
}

void BusCard::out16(uint16_t port, uint16_t value) {
  if (port == port_map::kBusCommand) {
    command_ = value;
    no_response_ = value != 0 && !module(value & 0xFF);
    return;
  }
  if (port != port_map::kBusWriteData) return;
  write_data_ = value;
  if (command_ == 0) return;
  BusModule* m = module(command_ & 0xFF);
  no_response_ = !m || !m->cycle((command_ >> 8) & 0x3F, value, read_data_, clock_.seconds());
}

}  // namespace daq
