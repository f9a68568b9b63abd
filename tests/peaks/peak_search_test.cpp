// The peak search against spectra of known truth: Poisson-drawn channels of Gaussian lines on
// a background, with fixed seeds, so every figure below is the same on every run.
#include "peaks/peak_search.h"

#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>
#include <gsl/gsl_sf_erf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace daq {
namespace {

struct Line {
  double centroid, sigma, counts;
};

// Every channel drawn from a Poisson distribution of its expected count: the background a + b
// x plus each line's counts over the channel's width.
std::vector<uint16_t> spectrum(unsigned long seed, int32_t length, std::vector<Line> lines, double a, double b = 0) {
  gsl_rng* r = gsl_rng_alloc(gsl_rng_mt19937);
  gsl_rng_set(r, seed);
  std::vector<uint16_t> y(length);
  for (int32_t i = 0; i < length; ++i) {
    double mu = a + b * i;
    for (const Line& l : lines)
      mu += l.counts * (gsl_sf_erf_Q((i - 0.5 - l.centroid) / l.sigma) - gsl_sf_erf_Q((i + 0.5 - l.centroid) / l.sigma));
    y[i] = static_cast<uint16_t>(std::min<unsigned>(gsl_ran_poisson(r, std::max(mu, 0.0)), 65535));
  }
  gsl_rng_free(r);
  return y;
}

PeakSearch search(const std::vector<uint16_t>& y, PeakOptions o = {}) {
  if (o.stop == 0) o.stop = static_cast<int32_t>(y.size()) - 1;
  return find_peaks(y.data(), static_cast<int32_t>(y.size()), o);
}

struct Pulls {
  double mean = 0, sd = 0;
};
Pulls pulls(const std::vector<double>& x) {
  Pulls p;
  for (double v : x) p.mean += v;
  p.mean /= x.size();
  for (double v : x) p.sd += (v - p.mean) * (v - p.mean);
  p.sd = std::sqrt(p.sd / (x.size() - 1));
  return p;
}

// 200 spectra of one line at 820.0, sigma 12.0, 5000 counts expected, on 10 counts a channel:
// the centroid's and the area's errors divided by their uncertainties have mean 0 and
// standard deviation 1, within the statistics of 200 samples.
TEST(PeakSearch, KnownLinePullsAreUnitNormal) {
  std::vector<double> centroid, area, sigma;
  int found_one = 0;
  for (unsigned long seed = 1; seed <= 200; ++seed) {
    const auto y = spectrum(seed, 2048, {{820.0, 12.0, 5000}}, 10);
    const PeakSearch s = search(y);
    if (s.fitted() != 1) continue;
    ++found_one;
    const FoundPeak& p = s.lines[0];
    centroid.push_back((p.centroid - 820.0) / p.dcentroid);
    area.push_back((p.area - 5000.0) / p.darea);
    sigma.push_back((p.sigma - std::sqrt(144.0 + 1.0 / 12)) / p.dsigma);
  }
  EXPECT_EQ(found_one, 200);
  const Pulls c = pulls(centroid), a = pulls(area), w = pulls(sigma);
  std::printf("centroid pulls: mean %.3f sd %.3f; area pulls: mean %.3f sd %.3f; sigma pulls: mean %.3f sd %.3f\n",
              c.mean, c.sd, a.mean, a.sd, w.mean, w.sd);
  EXPECT_NEAR(c.mean, 0, 0.2);
  EXPECT_GT(c.sd, 0.8);
  EXPECT_LT(c.sd, 1.2);
  EXPECT_NEAR(a.mean, 0, 0.2);
  EXPECT_GT(a.sd, 0.8);
  EXPECT_LT(a.sd, 1.2);
}

// A flat background of 10 counts a channel: the default threshold finds a peak in at most 2
// spectra of 200.
TEST(PeakSearch, FlatBackgroundGivesFewFalsePeaks) {
  int with_peak = 0, lines = 0;
  for (unsigned long seed = 1001; seed <= 1200; ++seed) {
    const auto y = spectrum(seed, 2048, {}, 10);
    const PeakSearch s = search(y);
    with_peak += !s.lines.empty();
    lines += static_cast<int>(s.lines.size());
  }
  std::printf("flat spectra with a peak: %d of 200 (%d lines)\n", with_peak, lines);
  EXPECT_LE(with_peak, 2);
}

// Two lines 2.5 sigma apart are fitted as two peaks in one region, each area within three of
// its uncertainties.
TEST(PeakSearch, DoubletFittedAsTwo) {
  int two = 0, within = 0;
  for (unsigned long seed = 2001; seed <= 2050; ++seed) {
    const auto y = spectrum(seed, 2048, {{800.0, 10.0, 6000}, {825.0, 10.0, 4000}}, 10);
    const PeakSearch s = search(y);
    if (s.fitted() != 2) continue;
    ++two;
    EXPECT_EQ(s.lines[0].region, s.lines[1].region);
    within += std::fabs(s.lines[0].area - 6000) < 3 * s.lines[0].darea && std::fabs(s.lines[1].area - 4000) < 3 * s.lines[1].darea;
  }
  std::printf("doublets fitted as two: %d of 50, both areas within 3 uncertainties: %d\n", two, within);
  EXPECT_EQ(two, 50);
  EXPECT_GE(within, 48);
}

}  // namespace
}  // namespace daq
