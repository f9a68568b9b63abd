// The value tables of the simulated spectra: the probabilities they are made from, and the
// alias layout giving exactly those probabilities.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "platform/spectrum_table.h"

namespace daq {
namespace {

// The probability of each value as the table gives it: for each cell, the low 32 bits below
// which the cell keeps its own value are found by bisection.
std::vector<double> table_probabilities(const SpectrumTable& t) {
  std::vector<double> p(SpectrumTable::kValues, 0.0);
  for (uint64_t cell = 0; cell < SpectrumTable::kValues; ++cell) {
    const uint64_t base = cell << 52;
    const int own = t.draw(base), alias = t.draw(base | 0xFFFFFFFFu);
    uint64_t lo = 0, hi = 1ull << 32;  // draw gives own below lo, alias from hi on
    while (lo < hi) {
      const uint64_t mid = (lo + hi) / 2;
      if (mid <= 0xFFFFFFFFu && t.draw(base | mid) == own) lo = mid + 1;
      else hi = mid;
    }
    const double keep = std::ldexp(static_cast<double>(lo), -32);
    p[own] += keep / SpectrumTable::kValues;
    p[alias] += (1.0 - keep) / SpectrumTable::kValues;
  }
  return p;
}

Spectrum spectrum(std::vector<Peak> peaks, double background) { return {std::move(peaks), background}; }

TEST(SpectrumTable, GivesTheProbabilitiesOfItsSpectrum) {
  const Spectrum cases[] = {
      spectrum({{820, 12, 1}, {1450, 18, 0.6}, {2630, 25, 0.25}}, 0.3),
      spectrum({}, 1),                                 // flat
      spectrum({{7, 0, 1}}, 0),                        // a single value
      spectrum({{0, 30, 1}, {4095, 30, 1}}, 0),        // tails clamped into the end values
      spectrum({{2000, 4096, 1}, {100, 0.2, 1e-6}}, 0), // very wide, and a tiny narrow one
      spectrum({{1000, 20, 0}, {3000, 5, 2}}, 0.01),   // a peak of no weight
  };
  for (const Spectrum& s : cases) {
    const std::vector<double> want = SpectrumTable::probabilities(s);
    EXPECT_NEAR(std::accumulate(want.begin(), want.end(), 0.0), 1.0, 1e-12);
    const std::vector<double> got = table_probabilities(SpectrumTable(s));
    for (int k = 0; k < SpectrumTable::kValues; ++k) ASSERT_NEAR(got[k], want[k], 1e-13 + 2e-10 * want[k]) << k;  // thresholds of 32 bits
  }
}

TEST(SpectrumTable, PeaksAreRoundedGaussiansOverAFlatBackground) {
  // Three quarters in a peak at 1000.3 of width 15, a quarter flat.
  const std::vector<double> p = SpectrumTable::probabilities(spectrum({{1000.3, 15, 3}}, 1));
  EXPECT_NEAR(p[10], 0.25 / 4096, 1e-15);
  double mass = 0, mean = 0, var = 0;
  for (int k = 900; k <= 1100; ++k) {
    const double peak = p[k] - 0.25 / 4096;
    mass += peak;
    mean += peak * k;
  }
  mean /= mass;
  for (int k = 900; k <= 1100; ++k) var += (p[k] - 0.25 / 4096) * (k - mean) * (k - mean);
  EXPECT_NEAR(mass, 0.75, 1e-9);
  EXPECT_NEAR(mean, 1000.3, 1e-6);
  EXPECT_NEAR(std::sqrt(var / mass), std::sqrt(15.0 * 15.0 + 1.0 / 12), 1e-3);  // rounding adds 1/12

  // The tails beyond the ends pile up on 0 and 4095.
  const std::vector<double> ends = SpectrumTable::probabilities(spectrum({{0, 10, 1}, {4095, 10, 1}}, 0));
  EXPECT_NEAR(ends[0], 0.5 * 0.5 * std::erfc(-0.05 / std::sqrt(2.0)), 1e-12);  // half the weight, below 0.5
  EXPECT_NEAR(ends[0], ends[4095], 1e-15);
}

}  // namespace
}  // namespace daq
