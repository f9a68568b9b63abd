// Placeholders until the serial layer and the goniometer are in.
#include "goni/goni.h"

#include "app/daq.h"
#include "platform/serial_peer.h"

namespace daq {

bool goni_start(Daq& d, std::string& error) { return true; }

std::span<const Command> goni_commands() { return {}; }
std::span<const Op> serial_ops() { return {}; }

}  // namespace daq

namespace daq {

std::unique_ptr<SerialPeer> make_serial_instrument(const SerialInstrumentSpec& spec, std::string& error) {
  error = "unknown serial instrument '" + spec.kind + "'";
  return nullptr;
}

}  // namespace daq
