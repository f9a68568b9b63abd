#pragma once
// The PC's I/O space as the program sees it: devices register their port ranges, and every
// access is one call with its address and width (byte or 16-bit word), in program order.
// A port no device claims reads as all ones (an open bus) and ignores writes.
//
// The event card's FIFO is read once per event, three accesses each: while the card that owns
// it answers its FIFO ports, the bus reads the FIFO directly, inline, and every other access
// goes through the device table.
#include <cstdint>

#include "platform/event_card_fifo.h"
#include "platform/port_map.h"

namespace daq {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t in8(uint16_t port) = 0;
  virtual uint16_t in16(uint16_t port) = 0;
  virtual void out8(uint16_t port, uint8_t value) = 0;
  virtual void out16(uint16_t port, uint16_t value) = 0;
};

class PortBus {
 public:
  static constexpr int kMaxRanges = 8;
  // The FIFO ports of the event card: word and tag (word reads), advance (word or byte read).
  static constexpr uint16_t kFifoWordPort = port_map::kEventWord;
  static constexpr uint16_t kFifoAdvancePort = port_map::kEventAdvance;
  static constexpr uint16_t kFifoTagPort = port_map::kEventTag;

  // Claims ports first .. first + count - 1 for a device; a later claim of the same ports
  // takes precedence (so a backend can be replaced). False when the table is full. A device
  // that answers the FIFO ports from fifo (as its own in16 and in8 do) names it, so that the
  // bus reads it directly while no later claim covers those ports.
  bool attach(uint16_t first, uint16_t count, PortDevice* device, EventFifo* fifo = nullptr);
  // Releases every range of a device.
  void detach(PortDevice* device);

  uint8_t in8(uint16_t port) {
    if (fifo_ && port == kFifoAdvancePort) {
      fifo_->advance();
      return 0xFF;
    }
    PortDevice* dev = find(port);
    return dev ? dev->in8(port) : 0xFF;
  }
  uint16_t in16(uint16_t port) {
    if (fifo_) {
      if (port == kFifoWordPort) return fifo_->word();
      if (port == kFifoTagPort) return fifo_->tag();
      if (port == kFifoAdvancePort) {
        fifo_->advance();
        return 0xFFFF;
      }
    }
    PortDevice* dev = find(port);
    return dev ? dev->in16(port) : 0xFFFF;
  }
  void out8(uint16_t port, uint8_t value) {
    if (PortDevice* dev = find(port)) dev->out8(port, value);
  }
  void out16(uint16_t port, uint16_t value) {
    if (PortDevice* dev = find(port)) dev->out16(port, value);
  }

 private:
  struct Range {
    uint16_t first = 0;
    uint16_t last = 0;
    PortDevice* device = nullptr;
    EventFifo* fifo = nullptr;
  };
  // Newest claims first.
  const Range* find_range(uint16_t port) const {
    for (int i = 0; i < count_; ++i)
      if (port >= ranges_[i].first && port <= ranges_[i].last) return &ranges_[i];
    return nullptr;
  }
  PortDevice* find(uint16_t port) const {
    const Range* r = find_range(port);
    return r ? r->device : nullptr;
  }
  // The FIFO read directly: that of the range answering all three FIFO ports, if it has one.
  EventFifo* direct_fifo() const;

  Range ranges_[kMaxRanges];
  int count_ = 0;
  EventFifo* fifo_ = nullptr;
};

}  // namespace daq
