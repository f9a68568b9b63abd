#pragma once
// The PC's interrupt controller (an 8259 at ports 0x20 and 0x21) and the interrupt vector
// table, always emulated in the program: the host kernel owns the real controller.
//
// An interrupt is taken at a poll point: deliver() runs the routine in the vector of an IRQ
// while its line is raised and its mask bit is clear. The routine ends the interrupt with the
// non-specific EOI (0x20 to port 0x20). When a routine returns without one, the controller
// ends the interrupt itself, so a routine can never leave its IRQ blocked for good.
#include <cstdint>

#include "platform/port_bus.h"
#include "platform/port_map.h"

namespace daq {

// An interrupt service routine with the context registered alongside it.
struct InterruptVector {
  void (*entry)(void* context) = nullptr;
  void* context = nullptr;
};

// The set-vector service (DOS interrupt 0x21, function 0x25) and the table it writes.
struct InterruptVectors {
  InterruptVector table[256];
  void set(int number, InterruptVector v) { table[number & 0xFF] = v; }
  const InterruptVector& get(int number) const { return table[number & 0xFF]; }
};

class Pic8259 : public PortDevice {
 public:
  static constexpr uint16_t kCommandPort = port_map::kPicCommand;
  static constexpr uint16_t kMaskPort = 0x21;
  static constexpr uint8_t kEoi = 0x20;
  // IRQ n of the first controller arrives on vector n + 8.
  static constexpr int kVectorBase = 8;

  uint8_t in8(uint16_t port) override { return port == kMaskPort ? mask_ : 0; }
  uint16_t in16(uint16_t port) override { return in8(port); }
  void out8(uint16_t port, uint8_t value) override;
  void out16(uint16_t port, uint16_t value) override { out8(port, static_cast<uint8_t>(value)); }

  bool masked(int irq) const { return mask_ & (1u << irq); }
  uint8_t mask() const { return mask_; }
  bool in_service() const { return in_service_ != 0; }
  // End-of-interrupt commands received so far.
  uint64_t eoi_count() const { return eoi_count_; }
  // Interrupts delivered so far.
  uint64_t delivered() const { return delivered_; }

  // Runs the routine of irq once if its line is raised, it is unmasked, not already in
  // service and its vector is set. True when the routine ran.
  bool deliver(int irq, bool line_raised, const InterruptVectors& vectors);

 private:
  // The PC BIOS leaves IRQs 3, 4, 5 and 7 masked.
  uint8_t mask_ = 0xB8;
  uint8_t in_service_ = 0;
  uint64_t eoi_count_ = 0;
  uint64_t delivered_ = 0;
};

}  // namespace daq
