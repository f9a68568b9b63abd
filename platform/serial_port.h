#pragma once
// The BIOS serial service (interrupt 0x14) for COM1 and COM2: initialise with a line-settings
// byte, send, receive, status. A port is either a host serial device driven with termios (a
// USB adapter, /dev/ttyS0, a pseudo-terminal) or a line of the simulated laboratory with an
// instrument (or nothing) at its far end.
#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/serial_peer.h"

namespace daq {

class Platform;

// What a BIOS initialisation byte asks for: bits 7-5 the rate, 4-3 the parity, 2 the stop
// bits, 1-0 the word length.
struct LineSettings {
  int baud = 2400;
  char parity = 'N';  // 'N', 'O' or 'E'
  int stop_bits = 1;
  int data_bits = 8;
};
LineSettings decode_line_settings(uint8_t init_byte);
// A raw line (no echo, no editing, no translation, no flow control) with these settings.
void set_line_termios(struct termios& t, const LineSettings& settings);

// Status word of services 0 and 3: line status in the high byte, modem status in the low one.
inline constexpr uint16_t kDataReady = 0x0100;
inline constexpr uint16_t kTransmitterEmpty = 0x6000;
inline constexpr uint16_t kTimedOut = 0x8000;

struct ComPort {
  ComPort();
  ~ComPort();
  ComPort(const ComPort&) = delete;
  ComPort& operator=(const ComPort&) = delete;

  std::string name = "COM1";  // for messages
  std::string device;         // host device path; empty for the simulated line
  std::unique_ptr<SerialPeer> peer;  // simulated line: the instrument, or none
  LineSettings settings;

  // Host device state: opened at first use.
  int fd = -1;
  bool open_failed = false;
  // Characters received and not yet taken.
  uint8_t rx[256] = {};
  int rx_head = 0, rx_count = 0;
};

// Points a port at a host device, or at the simulated line ("sim" or empty) with an instrument.
void com_use_device(ComPort& port, const std::string& device);
void com_use_simulation(ComPort& port, std::unique_ptr<SerialPeer> instrument);

// Service 0: sets the line up (opening the device when needed); returns the status.
uint16_t com_init(Platform& platform, ComPort& port, uint8_t init_byte);
// Service 1: sends one character, waiting through the platform while the line is busy.
uint16_t com_send(Platform& platform, ComPort& port, uint8_t c);
// Service 2: the waiting character, or -1 when none is waiting.
int com_receive(Platform& platform, ComPort& port);
// Service 3: the status; kDataReady when a character is waiting.
uint16_t com_status(Platform& platform, ComPort& port);
// Waits up to ms for a character to arrive, polling the platform.
void com_wait(Platform& platform, ComPort& port, double ms);

}  // namespace daq
