#pragma once
// The two-channel serial module of the simulated instrument bus (address 11 in the
// laboratory), wired to simulated instruments.
#include <cstdint>
#include <memory>

#include "platform/bus_card.h"
#include "platform/serial_peer.h"

namespace daq {

// Serial channel k (0 or 1): function 8k reads the status (bit 11 transmitter ready, bit 12 a
// character waiting), 8k + 1 reads the character, 8k + 2 transmits one; function 4 resets the
// module. A channel without an instrument never receives anything.
class SerialModule : public BusModule {
 public:
  static constexpr uint16_t kTransmitReady = 1u << 11;
  static constexpr uint16_t kReceiveWaiting = 1u << 12;

  void connect(int channel, std::unique_ptr<SerialPeer> peer) { channels_[channel & 1].peer = std::move(peer); }
  SerialPeer* peer(int channel) const { return channels_[channel & 1].peer.get(); }
  int resets() const { return resets_; }

  bool cycle(int function, uint16_t data, uint16_t& read_data, double now) override;

 private:
  struct Channel {
    std::unique_ptr<SerialPeer> peer;
    int held = -1;  // the received character not yet read
  };
  void fetch(Channel& c, double now);

  Channel channels_[2];
  int resets_ = 0;
};

}  // namespace daq
