#pragma once
// The PC's I/O space as the program sees it: devices register their port ranges, and every
// access is one call with its address and width (byte or 16-bit word), in program order.
// A port no device claims reads as all ones (an open bus) and ignores writes.
#include <cstdint>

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

  // Claims ports first .. first + count - 1 for a device; a later claim of the same ports
  // takes precedence (so a backend can be replaced). False when the table is full.
  bool attach(uint16_t first, uint16_t count, PortDevice* device);
  // Releases every range of a device.
  void detach(PortDevice* device);

  uint8_t in8(uint16_t port) {
    PortDevice* dev = find(port);
    return dev ? dev->in8(port) : 0xFF;
  }
  uint16_t in16(uint16_t port) {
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
  };
  // Newest claims first; the event card sits in front, as it is read once per event.
  PortDevice* find(uint16_t port) const {
    for (int i = 0; i < count_; ++i)
      if (port >= ranges_[i].first && port <= ranges_[i].last) return ranges_[i].device;
    return nullptr;
  }

  Range ranges_[kMaxRanges];
  int count_ = 0;
};

}  // namespace daq
