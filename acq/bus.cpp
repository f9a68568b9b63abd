// The bus cycles of the instrument-bus card, run from the foreground only. Every register
// access is made in the card's order; the waits go through the platform, so acquisition goes
// on while a module is slow.
#include "acq/bus.h"

#include "app/daq.h"
#include "platform/port_map.h"

namespace daq {

namespace {

constexpr uint16_t kReadDataPort = port_map::kBusReadData;
constexpr uint16_t kStatusPort = port_map::kBusStatus;
constexpr uint16_t kCommandPort = port_map::kBusCommand;
constexpr uint16_t kWriteDataPort = port_map::kBusWriteData;
// Bits 0 and 1 of the status byte. The request lines start at bit 2, which is why request_bits()
// shifts the same byte right by 2.
constexpr uint8_t kNoResponse = 1;
constexpr uint8_t kBusy = 2;

constexpr int kReadAttempts = 6;
// With a wait of 1 ms between polls, a module that stays busy is given up after about 5 seconds.
constexpr int kBusyPolls = 5000;
constexpr double kBusyPollMs = 1.0;
// The pulse train's 5000-turn busy loops, as a wait of similar length.
constexpr double kPulseHalfMs = 1.0;

// The function goes in the high byte and the address in the low byte: address 26 with function 2
// gives 26 + 512 = 0x021A. Callers check the range first, since an address above 255 would carry
// into the function.
uint16_t command_word(int address, int function) { return static_cast<uint16_t>(address + function * 256); }

// The silent form of the checks that inchan() and outchan() make with a message of their own.
bool in_range(int address, int function) { return address >= 0 && address <= 255 && function >= 0 && function <= 63; }

}  // namespace

// One attempt, with no regard to the busy bit. The word comes back signed, so 0xFFFF reads as -1
// too; patient_read() keeps the word apart from the outcome.
int16_t inchan(Daq& d, int address, int function) {
  FILE* con = d.console_out();
  if (address < 0 || address > 255) {
    std::fputs("\nERROR: inchan address range (0-255).", con);
    return -1;
  }
  if (function < 0 || function > 63) {
    std::fputs("\nERROR: inchan function value range (0-63).", con);
    return -1;
  }
  PortBus& p = d.acq.ports;
  p.out16(kCommandPort, command_word(address, function));
  p.out16(kWriteDataPort, 0);
  if (p.in8(kStatusPort) & kNoResponse) {
    std::fputs("\nERROR: inchan no response.", con);
    return -1;
  }
  const uint16_t word = p.in16(kReadDataPort);
  p.out16(kCommandPort, 0);
  return static_cast<int16_t>(word);
}

void outchan(Daq& d, int address, int function, uint16_t data) {
  FILE* con = d.console_out();
  if (address < 0 || address > 255) {
    std::fputs("\nERROR: outchan address range (0-255).", con);
    return;
  }
  if (function < 0 || function > 63) {
    std::fputs("\nERROR: outchan function value range (0-63).", con);
    return;
  }
  PortBus& p = d.acq.ports;
  p.out16(kCommandPort, command_word(address, function));
  p.out16(kWriteDataPort, data);
  // The message is the only sign of a missing module: nothing is returned, and both registers are
  // cleared either way.
  if (p.in8(kStatusPort) & kNoResponse) std::fputs("\nERROR: outchan no response.", con);
  p.out16(kCommandPort, 0);
  p.out16(kWriteDataPort, 0);
}

bool patient_read(Daq& d, int address, int function, uint16_t& word) {
  if (!in_range(address, function)) return false;
  PortBus& p = d.acq.ports;
  const uint16_t command = command_word(address, function);
  bool answered = false;
  // The whole cycle is repeated, not just the status read, until the module answers or six
  // attempts are used up.
  for (int attempt = 0; attempt < kReadAttempts && !answered; ++attempt) {
    p.out16(kCommandPort, command);
    p.out16(kWriteDataPort, 0);
    answered = !(p.in8(kStatusPort) & kNoResponse);
  }
  if (!answered) return false;
  d.platform.poll_now();  // the short pause before the busy polls
  int polls = 0;
  // Answering and being ready are separate: the data is read only once the busy bit has cleared.
  // On a timeout the result is false, as for no answer, and word keeps its old value.
  while (p.in8(kStatusPort) & kBusy) {
    if (++polls >= kBusyPolls) return false;
    d.platform.wait_ms(kBusyPollMs);
  }
  word = p.in16(kReadDataPort);
  p.out16(kCommandPort, 0);
  return true;
}

// One attempt and no message: the caller reports a false result, which stands for a range error as
// well as for no response.
bool plain_write(Daq& d, int address, int function, uint16_t data) {
  if (!in_range(address, function)) return false;
  PortBus& p = d.acq.ports;
  p.out16(kCommandPort, command_word(address, function));
  p.out16(kWriteDataPort, data);
  if (p.in8(kStatusPort) & kNoResponse) return false;
  p.out16(kCommandPort, 0);
  p.out16(kWriteDataPort, 0);
  return true;
}

bool pulse_train(Daq& d, int address, int count, uint16_t data) {
  if (address < 0 || address > 255) return false;
  PortBus& p = d.acq.ports;
  // The command is set once for the whole train; the turns below only switch the data register
  // between data and 0.
  p.out16(kCommandPort, command_word(address, 4));
  for (int turn = 0; turn < count; ++turn) {
    p.out16(kWriteDataPort, data);
    d.platform.wait_ms(kPulseHalfMs);
    p.out16(kWriteDataPort, 0);
    d.platform.wait_ms(kPulseHalfMs);
    // The status is looked at after each full pulse, so an absent module still costs one turn of
    // about 2 ms.
    if (p.in8(kStatusPort) & kNoResponse) return false;
  }
  p.out16(kCommandPort, 0);
  p.out16(kWriteDataPort, 0);
  return true;
}

}  // namespace daq
