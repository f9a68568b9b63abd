#pragma once
// The event interface card at ports 0x300-0x306: a FIFO of converted ADC values, read one
// event at a time, and the sense input and scan logic of the channel-scan test.
//
//   0x300 in word: the event word at the head of the FIFO (bit 15 set when it is empty);
//         in byte: bit 0 is the sense bit of the channel-advance input.
//   0x302 in word or byte: advance, completing the read of the head event.
//   0x304 in word: the tag word of the head event (8-ADC format); out byte: step value.
//   0x305 out byte: control of the scan logic.   0x306 out byte: step strobe.
//
// The FIFO has a finite depth; a word that arrives while it is full is counted as lost.
// It raises IRQ 5 while it holds an event (or a test pulse is pending).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/event_card_fifo.h"
#include "platform/port_bus.h"
#include "platform/port_map.h"

namespace daq {

enum class EventFormat : uint8_t { k8Adc, k4Adc };

// One FIFO entry as the card builds it from a converted value.
inline uint16_t encode_event_word(EventFormat format, int adc, int value) {
  if (format == EventFormat::k4Adc) return static_cast<uint16_t>(((adc & 3) << 13) | ((value & 0x0FFF) << 1));
  return static_cast<uint16_t>(((adc & 7) << 12) | (value & 0x0FFF));
}

class EventCard : public PortDevice {
 public:
  static constexpr uint16_t kEmptyWord = EventFifo::kEmptyWord;

  EventCard() { configure(1024, EventFormat::k8Adc); }
  // Empties the FIFO and sets its depth (at least 1) and word format.
  void configure(size_t depth, EventFormat format);

  uint8_t in8(uint16_t port) override;
  uint16_t in16(uint16_t port) override {
    switch (port) {
      case port_map::kEventWord: return fifo_.word();
      case port_map::kEventAdvance: fifo_.advance(); return 0xFFFF;
      case port_map::kEventTag: return fifo_.tag();
      default: return 0xFFFF;
    }
  }
  void out8(uint16_t port, uint8_t value) override;
  void out16(uint16_t port, uint16_t value) override { out8(port, static_cast<uint8_t>(value)); }

  // A converted event arrives: ADC number, 12-bit value and (8-ADC format) the tag word.
  // False when the FIFO is full; the event is then counted as lost.
  bool push(int adc, int value, uint16_t tag = 0) {
    return push_word(encode_event_word(format_, adc, value), tag);
  }
  // An event word exactly as given.
  bool push_word(uint16_t word, uint16_t tag = 0) {
    if (fifo_.push(word, tag)) return true;
    ++lost_;
    return false;
  }
  // Words that fit (count <= space()), exactly as given.
  void push_block(const uint16_t* words, const uint16_t* tags, size_t count) { fifo_.push_block(words, tags, count); }
  void clear() { fifo_.clear(); }
  // Words that arrived while the FIFO was full, counted without arriving one by one.
  void add_lost(uint64_t words) { lost_ += words; }

  // Claims ports 0x300-0x307, the FIFO ports read by the bus directly.
  void attach(PortBus& bus) { bus.attach(port_map::kEventCard, port_map::kCardPorts, this, &fifo_); }

  EventFormat format() const { return format_; }
  size_t depth() const { return fifo_.depth(); }
  size_t size() const { return fifo_.size(); }
  size_t space() const { return fifo_.depth() - fifo_.size(); }
  bool empty() const { return fifo_.empty(); }
  uint64_t lost() const { return lost_; }
  void reset_lost() { lost_ = 0; }

  // IRQ 5: raised while an event waits or a test pulse is pending.
  bool irq() const { return !fifo_.empty() || pulses_ != 0; }
  void add_pulse() { ++pulses_; }
  void take_pulse() {
    if (pulses_) --pulses_;
  }

  // Sense input: the level of the channel-advance input, and the steps of a scan at which it
  // reads 1.
  void set_sense(bool level) { sense_ = level; }
  void set_scan_hits(std::vector<uint8_t> hits_by_step) { scan_hits_ = std::move(hits_by_step); }
  // Input levels of the scanned channels (platform/event_card_scan.cpp): a step with a level
  // (0-255, -1 none) reads 1 when it is above the step value written to 0x304.
  void set_scan_levels(std::vector<int16_t> levels_by_step) { scan_levels_ = std::move(levels_by_step); }
  // The scan logic as last driven (for tests).
  uint8_t control() const { return control_; }
  uint8_t step_value() const { return step_value_; }
  int scan_step() const { return scan_step_; }

 private:
  EventFormat format_ = EventFormat::k8Adc;
  EventFifo fifo_;
  uint64_t lost_ = 0;
  uint64_t pulses_ = 0;

  bool sense_ = false;
  uint8_t scan_sense() const;
  std::vector<uint8_t> scan_hits_;
  std::vector<int16_t> scan_levels_;
  uint8_t control_ = 0;
  uint8_t step_value_ = 0;
  int scan_step_ = 0;
};

}  // namespace daq
