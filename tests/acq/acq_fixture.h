#pragma once
// A fresh system with a simulated laboratory, and a recorder of port accesses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acq/acq.h"
#include "platform/port_bus.h"
#include "platform/sim_lab.h"
#include "support/test_daq.h"

namespace daq::test {

struct LabDaq : TestDaq {
  explicit LabDaq(const std::string& lab_toml, std::string input = {}) : TestDaq(std::move(input)) {
    std::string error;
    EXPECT_TRUE(acq_use_lab_text(d, lab_toml, error)) << error;
  }
  SimLab& lab() { return *d.acq.lab; }
};

// Forwards every access to the device behind it and notes it as "in16 300" or
// "out8 305=c0" (hexadecimal).
class PortRecorder : public PortDevice {
 public:
  PortRecorder(PortDevice& inner, std::vector<std::string>& log) : inner_(inner), log_(log) {}
  uint8_t in8(uint16_t port) override {
    note("in8", port);
    return inner_.in8(port);
  }
  uint16_t in16(uint16_t port) override {
    note("in16", port);
    return inner_.in16(port);
  }
  void out8(uint16_t port, uint8_t value) override {
    note("out8", port, value);
    inner_.out8(port, value);
  }
  void out16(uint16_t port, uint16_t value) override {
    note("out16", port, value);
    inner_.out16(port, value);
  }

 private:
  void note(const char* op, uint16_t port, int value = -1) {
    char b[32];
    if (value < 0) std::snprintf(b, sizeof b, "%s %x", op, port);
    else std::snprintf(b, sizeof b, "%s %x=%x", op, port, value);
    log_.push_back(b);
  }
  PortDevice& inner_;
  std::vector<std::string>& log_;
};

}  // namespace daq::test
