#pragma once
// The real cards: direct port access to 0x300-0x307 and 0x310-0x317 with ioperm (x86 Linux,
// needs the privilege to use raw I/O ports). The event interrupt is taken by polling the
// FIFO's empty bit at poll points; the 8259 stays emulated in the program.
#include <memory>
#include <string>

#include "platform/port_backend.h"

namespace daq {

// Opens the card ranges; null with a reason when the processor or the privilege is missing.
std::unique_ptr<PortBackend> open_real_ports(std::string& error);

}  // namespace daq
