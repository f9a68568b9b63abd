#include "platform/spectrum_table.h"

#include <cmath>

namespace daq {

namespace {

// The probability that a Gaussian of the peak, rounded to the nearest value and clamped to
// 0-4095, gives k: its mass between k - 0.5 and k + 0.5, the ends taking the tails.
double peak_mass(const Peak& p, int k) {
  if (p.width <= 0) return std::lround(p.centroid) == k ? 1.0 : 0.0;
  const double scale = 1.0 / (p.width * std::sqrt(2.0));
  const double lo = k == 0 ? -INFINITY : (k - 0.5 - p.centroid) * scale;
  const double hi = k == SpectrumTable::kValues - 1 ? INFINITY : (k + 0.5 - p.centroid) * scale;
  // Upper tails from erfc keep their precision far from the centroid on either side.
  if (lo >= 0) return 0.5 * (std::erfc(lo) - std::erfc(hi));
  if (hi <= 0) return 0.5 * (std::erfc(-hi) - std::erfc(-lo));
  return 1.0 - 0.5 * (std::erfc(-lo) + std::erfc(hi));
}

}  // namespace

std::vector<double> SpectrumTable::probabilities(const Spectrum& s) {
  double total = s.background;
  for (const Peak& p : s.peaks) total += p.weight;
  std::vector<double> prob(kValues, s.background / total / kValues);
  for (const Peak& p : s.peaks) {
    if (p.weight <= 0) continue;
    const double share = p.weight / total;
    for (int k = 0; k < kValues; ++k) prob[k] += share * peak_mass(p, k);
  }
  return prob;
}

SpectrumTable::SpectrumTable(const Spectrum& s) : cells_(kValues) {
  // Vose's construction: cells below the mean are topped up from cells above it.
  std::vector<double> scaled = probabilities(s);
  for (double& p : scaled) p *= kValues;
  std::vector<uint16_t> small, large;
  for (int k = kValues - 1; k >= 0; --k) (scaled[k] < 1.0 ? small : large).push_back(static_cast<uint16_t>(k));
  for (int k = 0; k < kValues; ++k) cells_[k] = {UINT32_MAX, {static_cast<uint16_t>(k), static_cast<uint16_t>(k)}};
  while (!small.empty() && !large.empty()) {
    const uint16_t low = small.back(), high = large.back();
    small.pop_back();
    const double keep = std::round(std::ldexp(scaled[low], 32));
    cells_[low].keep = keep >= UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(keep);
    cells_[low].value[1] = high;
    scaled[high] -= 1.0 - scaled[low];
    if (scaled[high] < 1.0) {
      large.pop_back();
      small.push_back(high);
    }
  }
  // What is left is full to rounding: it keeps its own value.
}

}  // namespace daq
