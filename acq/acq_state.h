#pragma once
// State of the acquisition: routing tables, installed handler, run clock.
#include <cstdint>
#include <cstring>

namespace daq {

inline constexpr int kVectors = 150;

struct Routing {
  int16_t vector_map[kVectors];
  uint8_t gate_vector_mark[kVectors];
  uint16_t rgate_table[kVectors][6];
};

struct Acq {
  bool acquiring = false;
  bool handler_installed = false;
  char handler_description[80] = "*** No Interrupt Installed ***\n";
  // Handler settings.
  int16_t t0 = 0;
  uint16_t flags = 0;
  uint32_t runfor = 0;
};

}  // namespace daq
