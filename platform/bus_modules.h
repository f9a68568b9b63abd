#pragma once
// Modules of the simulated instrument bus: plain register modules, the two-channel serial
// module (address 11 in the laboratory) and the printer interface (address 26).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/bus_card.h"
#include "platform/serial_peer.h"

namespace daq {

// Sixteen registers, addressed by function as on the laboratory's other bus modules:
// functions 0-15 read register f, functions 16-31 write register f - 16 with the cycle's
// data, higher functions are answered and do nothing. After each cycle the module may stay
// busy for a while.
class RegisterModule : public BusModule {
 public:
  static constexpr int kRegisters = 16;
  explicit RegisterModule(double busy_seconds = 0) : busy_seconds_(busy_seconds) {}
  void set(int reg, uint16_t value) { registers_[reg & 15] = value; }
  uint16_t get(int reg) const { return registers_[reg & 15]; }

  bool cycle(int function, uint16_t data, uint16_t& read_data, double now) override;
  bool busy(double now) const override { return now < busy_until_; }

 private:
  uint16_t registers_[kRegisters] = {};
  double busy_seconds_ = 0;
  double busy_until_ = 0;
};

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

// Function 0 reads the status (bit 3: not ready, when the output file cannot be written),
// function 2 puts a character on the data lines, function 1 strobes it out: the character's
// low 7 bits are appended to the output file.
class PrinterModule : public BusModule {
 public:
  explicit PrinterModule(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }

  bool cycle(int function, uint16_t data, uint16_t& read_data, double now) override;

 private:
  std::string path_;
  uint8_t latched_ = 0;
  bool failed_ = false;
};

}  // namespace daq
