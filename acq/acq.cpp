// Placeholder run control until the port interface and the handlers are in.
#include "acq/acq.h"

#include "app/daq.h"

namespace daq {

void init_routing(Routing& r) {
  for (int i = 0; i < kVectors; ++i) r.vector_map[i] = -1;
  std::memset(r.gate_vector_mark, 0, sizeof r.gate_vector_mark);
  std::memset(r.rgate_table, 0, sizeof r.rgate_table);
}

bool acq_start(Daq& d, std::string& error) { return true; }

int intstate(Daq& d, int mode) {
  if (mode == 0) d.acq.acquiring = false;
  return 0;
}

uint16_t sample_request_bits(Daq& d) { return 0; }

std::span<const Command> acq_commands() { return {}; }

}  // namespace daq
