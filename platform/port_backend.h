#pragma once
// What stands behind the card ranges of the port bus: the simulated laboratory or the real
// cards. The interrupt controller and the vectors stay in the program either way.
#include <cstdint>

#include "platform/port_bus.h"

namespace daq {

class PortBackend {
 public:
  virtual ~PortBackend() = default;
  // Claims the card ranges (0x300-0x307, 0x310-0x317) on the bus.
  virtual void attach(PortBus& bus) = 0;
  // Releases them again (before the backend is replaced).
  virtual void detach(PortBus& bus) = 0;
  // Brings the devices up to time now (seconds). running: a run is in progress (sources
  // send only then). taken: the event interrupt is being served, so arrivals that find the
  // FIFO full may wait for the handler: then true is returned while some are waiting.
  virtual bool advance(double now, bool running, bool taken) { return false; }
  // One poll point of the program, however many advances it makes.
  virtual void poll_point() {}
  // The IRQ 5 line of the event card.
  virtual bool event_irq() = 0;
  // An event interrupt has been served.
  virtual void interrupt_taken() {}
  // Whether the FIFO is full (the handler did not drain it).
  virtual bool fifo_full() const { return false; }
  // A run has started: bursts and start-time scripts are due at the next advance.
  virtual void run_started() {}
  // Events lost to a full FIFO since the last call.
  virtual uint64_t take_lost() { return 0; }
  // The same without taking them.
  virtual uint64_t lost_pending() const { return 0; }
};

}  // namespace daq
