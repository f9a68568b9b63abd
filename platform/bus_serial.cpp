/*
 * Answers bus cycles for the serial channels, asking a peer for its next character only when none
 * is held, so repeated status reads lose nothing before the character read takes it.
 */
#include "platform/bus_serial.h"

namespace daq {

void SerialModule::fetch(Channel& c, double now) {
  if (c.held < 0 && c.peer) c.held = c.peer->transmit(now);
}

bool SerialModule::cycle(int function, uint16_t data, uint16_t& read_data, double now) {
  if (function == 4) {
    for (Channel& c : channels_) c.held = -1;
    ++resets_;
    read_data = 0;
    return true;
  }
  // Function 9 gives k = 1 and low three bits 1, the character read of channel 1.
  const int k = function >> 3;
  if (k > 1) return true;  // functions the module does not use are answered and ignored
  Channel& c = channels_[k];
  switch (function & 7) {
    case 0:
      fetch(c, now);
      read_data = kTransmitReady | (c.held >= 0 ? kReceiveWaiting : 0);
      return true;
    case 1:
      fetch(c, now);
      read_data = c.held >= 0 ? static_cast<uint16_t>(c.held) : 0;
      c.held = -1;
      return true;
    case 2:
      if (c.peer) c.peer->receive(static_cast<uint8_t>(data & 0x7F), now);
      return true;
    default:
      return true;
  }
}

}  // namespace daq
