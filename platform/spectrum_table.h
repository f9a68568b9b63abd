#pragma once
// The converted values of a simulated spectrum, drawn from a table made once when the
// laboratory is built: the probability of each of the 4096 values (the peaks as rounded and
// clamped Gaussians, the flat background), laid out for Walker's alias method, so that one
// 64-bit random number gives one value in a few instructions.
#include <cstdint>
#include <vector>

#include "platform/lab.h"

namespace daq {

class SpectrumTable {
 public:
  static constexpr int kValues = 4096;

  explicit SpectrumTable(const Spectrum& s);

  // The value (0-4095) a random number gives: its top 12 bits choose a cell, its low 32 bits
  // whether the cell's own value or its alias.
  int draw(uint64_t random) const {
    const Cell& c = cells_[random >> 52];
    return c.value[static_cast<uint32_t>(random) >= c.keep];  // an index, not a branch to mispredict
  }

  // The probability of each value, as the table was made from (for tests).
  static std::vector<double> probabilities(const Spectrum& s);

 private:
  struct Cell {
    uint32_t keep;      // the cell's own value when the low 32 bits are below this
    uint16_t value[2];  // the cell's own value and its alias
  };
  std::vector<Cell> cells_;
};

}  // namespace daq
