#pragma once
// State of the goniometer and the serial lines.
#include <cstdint>

#include "platform/serial_port.h"

namespace daq {

inline constexpr int kGoniAxes = 6;
inline constexpr int kGoniDebugFlags = 5;

struct Goni {
  Goni() { com[1].name = "COM2"; }

  // COM1 and COM2 of the BIOS serial service (ports 0 and 1).
  ComPort com[2];

  // Controller ports: the rotation axes' (tilt, azimuth, pan) and the translation axes'
  // (X, Y, Z); -1 until the first port initialisation.
  int16_t goni_port1 = -1;
  int16_t goni_port2 = -1;
  int16_t goni_ports_set = -1;

  int32_t goni_position[kGoniAxes] = {};  // steps
  int16_t goni_axis = -1;
  char goni_letter = 'a';
  int16_t goni_last_axis = -1;
  int32_t goni_steps = 0;
  uint16_t goni_init_state = 0;  // 2: do not ask again to initialise the ports
  uint16_t goni_debug[kGoniDebugFlags] = {};
};

}  // namespace daq
