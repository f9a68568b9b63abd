#pragma once
// Spectra of known truth for the peak tests: every channel drawn from a Poisson distribution
// of its expected count (a background a + b x plus each line's counts over the channel's
// width), with GSL's Mersenne Twister, so a seed gives the same spectrum everywhere.
#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>
#include <gsl/gsl_sf_erf.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace daq {

struct Line {
  double centroid, sigma, counts;
};

inline double expected_counts(int32_t i, const std::vector<Line>& lines, double a, double b) {
  double mu = a + b * i;
  for (const Line& l : lines)
    mu += l.counts * (gsl_sf_erf_Q((i - 0.5 - l.centroid) / l.sigma) - gsl_sf_erf_Q((i + 0.5 - l.centroid) / l.sigma));
  return std::max(mu, 0.0);
}

inline std::vector<uint16_t> spectrum(unsigned long seed, int32_t length, const std::vector<Line>& lines, double a,
                                      double b = 0) {
  gsl_rng* r = gsl_rng_alloc(gsl_rng_mt19937);
  gsl_rng_set(r, seed);
  std::vector<uint16_t> y(length);
  for (int32_t i = 0; i < length; ++i)
    y[i] = static_cast<uint16_t>(std::min<unsigned>(gsl_ran_poisson(r, expected_counts(i, lines, a, b)), 65535));
  gsl_rng_free(r);
  return y;
}

}  // namespace daq
