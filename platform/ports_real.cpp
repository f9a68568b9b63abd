/*
 * Runs the real cards with x86 port instructions: once the kernel grants access, a backend claims
 * both card blocks and turns each bus access into one instruction; other platforms get only an
 * error.
 */
#include "platform/ports_real.h"

#include <cerrno>
#include <cstring>

#include "platform/port_map.h"

#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
#include <sys/io.h>
#define DAQ_HAVE_PORTS 1
#endif

namespace daq {

#ifdef DAQ_HAVE_PORTS

namespace {

class RealPorts : public PortBackend, public PortDevice {
 public:
  // No FIFO is named, so the bus sends reads of the FIFO ports through in8 and in16 as well.
  void attach(PortBus& bus) override {
    bus.attach(port_map::kEventCard, port_map::kCardPorts, this);
    bus.attach(port_map::kBusCard, port_map::kCardPorts, this);
  }
  void detach(PortBus& bus) override { bus.detach(this); }
  // Bit 15 clear means an event is waiting; this read leaves it at the head, as completing it
  // takes a read of 0x302.
  bool event_irq() override { return !(inw(port_map::kEventWord) & 0x8000); }

  uint8_t in8(uint16_t port) override { return inb(port); }
  uint16_t in16(uint16_t port) override { return inw(port); }
  // outb and outw take the value before the port, the reverse of the bus's order.
  void out8(uint16_t port, uint8_t value) override { outb(value, port); }
  void out16(uint16_t port, uint16_t value) override { outw(value, port); }
};

}  // namespace

std::unique_ptr<PortBackend> open_real_ports(std::string& error) {
  // Must precede every port access, which would otherwise fault; the count is 0x310 + 8 - 0x300 =
  // 24 ports, gap 0x308-0x30F included.
  if (ioperm(port_map::kCardsFirst, port_map::kCardsCount, 1) != 0) {
    error = std::string("DAQ_HW=ports: no access to I/O ports 0x300-0x317 (") + std::strerror(errno) +
            "); run with the privilege for raw I/O ports, or use DAQ_HW=sim";
    return nullptr;
  }
  return std::make_unique<RealPorts>();
}

#else

std::unique_ptr<PortBackend> open_real_ports(std::string& error) {
  error = "DAQ_HW=ports: direct port access needs an x86 processor under Linux; use DAQ_HW=sim";
  return nullptr;
}

#endif

}  // namespace daq
