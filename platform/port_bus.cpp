/*
 * Keeps the table of claimed port ranges and works out again after each change whether the FIFO
 * can be read directly.
 */
#include "platform/port_bus.h"

namespace daq {

bool PortBus::attach(uint16_t first, uint16_t count, PortDevice* device, EventFifo* fifo) {
  if (count_ >= kMaxRanges || count == 0 || !device) return false;
  // Moving the older claims up frees slot 0, where the first-match search finds the newest.
  for (int i = count_; i > 0; --i) ranges_[i] = ranges_[i - 1];
  ranges_[0] = {first, static_cast<uint16_t>(first + count - 1), device, fifo};
  ++count_;
  fifo_ = direct_fifo();
  return true;
}

void PortBus::detach(PortDevice* device) {
  int kept = 0;
  for (int i = 0; i < count_; ++i)
    if (ranges_[i].device != device) ranges_[kept++] = ranges_[i];
  count_ = kept;
  fifo_ = direct_fifo();
}

EventFifo* PortBus::direct_fifo() const {
  const Range* r = find_range(kFifoWordPort);
  // Comparing pointers demands one single claim behind all three ports.
  if (!r || !r->fifo || find_range(kFifoAdvancePort) != r || find_range(kFifoTagPort) != r) return nullptr;
  return r->fifo;
}

}  // namespace daq
