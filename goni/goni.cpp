// Start-up of the serial lines.
#include "goni/goni.h"

#include <cstdlib>

#include "app/daq.h"
#include "platform/serial_peer.h"

namespace daq {

namespace {
// getenv returns null for an unset variable, and a std::string must not be built from null. Unset
// and empty variables therefore both come back as "".
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
}  // namespace

bool open_com_ports(Daq& d, const std::string& com1, const std::string& com2, std::string& error) {
  const std::string* devices[2] = {&com1, &com2};
  for (int i = 0; i < 2; ++i) {
    ComPort& port = d.goni.com[i];
    const std::string& device = *devices[i];
    if (!device.empty() && device != "sim") {
      com_use_device(port, device);  // opened at first use, so a missing device only says so then
      continue;
    }
    std::unique_ptr<SerialPeer> instrument;
    const std::string line = i == 0 ? "com1" : "com2";
    for (const SerialInstrumentSpec& spec : d.platform.serial_instruments) {
      if (spec.line != line) continue;
      // If several entries name the same line, each is built and the last one is kept. A bad entry
      // ends the call at once, when COM1 may already have been set up.
      instrument = make_serial_instrument(spec, error);
      if (!instrument) return false;
    }
    // With no entry for this line the pointer handed over is null.
    com_use_simulation(port, std::move(instrument));
  }
  return true;
}

bool goni_start(Daq& d, std::string& error) {
  return open_com_ports(d, env("DAQ_COM1"), env("DAQ_COM2"), error);
}

}  // namespace daq
