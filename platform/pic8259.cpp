/*
 * Keeps the mask and in-service bits that decide whether a raised line runs its vector's routine.
 */
#include "platform/pic8259.h"

namespace daq {

void Pic8259::out8(uint16_t port, uint8_t value) {
  if (port == kMaskPort) {
    mask_ = value;
    return;
  }
  // With 0x28 in service, 0x28 & 0x27 leaves 0x20, so IRQ 3 ends before IRQ 5.
  if (port == kCommandPort && value == kEoi) {
    // Non-specific EOI: ends the interrupt in service of the highest priority.
    in_service_ &= static_cast<uint8_t>(in_service_ - 1);
    ++eoi_count_;
  }
}

bool Pic8259::deliver(int irq, bool line_raised, const InterruptVectors& vectors) {
  const uint8_t bit = static_cast<uint8_t>(1u << irq);
  if (!line_raised || (mask_ & bit) || (in_service_ & bit)) return false;
  const InterruptVector& v = vectors.get(irq + kVectorBase);
  if (!v.entry) return false;
  // Set before the call, so a nested deliver of this IRQ returns false.
  in_service_ |= bit;
  ++delivered_;
  v.entry(v.context);
  in_service_ &= static_cast<uint8_t>(~bit);
  return true;
}

}  // namespace daq
