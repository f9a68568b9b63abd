#pragma once
// The instrument-bus interface card at ports 0x310-0x316 and the bus behind it.
//
//   0x310 in word: read data of the last cycle.
//   0x312 in byte: status. Bit 0: the module gave no response; bit 1: the module is busy;
//         bits 2-7: the six external request lines, active low (line k is bit k + 2).
//   0x314 out word: command, module address + function x 256; 0 releases the bus.
//   0x316 out word: data. Writing it while a command is set runs one cycle of the module.
//
// A module decides by its function code whether a cycle reads or writes. An address with
// no module gives no response. The command word 0 is the released bus, so module 0's
// function 0 is never cycled.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/port_bus.h"

namespace daq {

class BusModule {
 public:
  virtual ~BusModule() = default;
  // One cycle at time now (seconds). False when the module does not answer; a read leaves
  // its word in read_data.
  virtual bool cycle(int function, uint16_t data, uint16_t& read_data, double now) = 0;
  // Read data is not yet valid.
  virtual bool busy(double now) const { return false; }
};

// A request line held active from one time to another (seconds since start).
struct RequestWindow {
  int line = 0;
  double from = 0;
  double until = 1e300;
  // Timed in poll points after the first start instead (tests: deterministic whatever the
  // clock): active from poll after_polls for hold_polls polls; -1 when timed in seconds.
  int64_t after_polls = -1;
  int64_t hold_polls = 1;
};

class BusCard : public PortDevice {
 public:

  explicit BusCard(const Clock& clock) : clock_(clock) {}

  uint8_t in8(uint16_t port) override;
  uint16_t in16(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override { out16(port, value); }
  void out16(uint16_t port, uint16_t value) override;

  void plug(int address, std::unique_ptr<BusModule> module) { modules_[address & 0xFF] = std::move(module); }
  BusModule* module(int address) const { return modules_[address & 0xFF].get(); }
  void set_request_windows(std::vector<RequestWindow> windows) { windows_ = std::move(windows); }
  // One more poll point since the first start.
  void count_poll() { ++polls_; }
  // Holds a request line active (or releases it) whatever the windows say; for tests.
  void force_request(int line, bool active);
  // Bit k set while request line k is active.
  uint8_t active_requests() const;

  uint16_t command() const { return command_; }
  uint16_t write_data() const { return write_data_; }

 private:
  const Clock& clock_;
  std::unique_ptr<BusModule> modules_[256];
  std::vector<RequestWindow> windows_;
  uint8_t forced_ = 0;
  int64_t polls_ = 0;
  uint16_t command_ = 0;
  uint16_t write_data_ = 0;
  uint16_t read_data_ = 0xFFFF;
  bool no_response_ = false;
};

}  // namespace daq
