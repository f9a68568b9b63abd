// The peak search against spectra of known truth: Poisson-drawn channels of Gaussian lines on
// a background, with fixed seeds, so every figure below is the same on every run.
#include "peaks/peak_search.h"
#include "peaks/spectra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace daq {
namespace {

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

// The cases of the search, each a spectrum and what must come of it.
TEST(PeakSearch, Cases) {
  {  // a spectrum of zeros: nothing, and nothing not finite on the way
    const std::vector<uint16_t> zeros(1024, 0);
    EXPECT_TRUE(search(zeros).lines.empty());
  }
  {  // single-channel spikes are narrower than any peak
    std::vector<uint16_t> y = spectrum(11, 1024, {}, 10);
    y[300] = 5000;
    y[700] = 800;
    EXPECT_EQ(search(y).fitted(), 0);
    PeakOptions o;
    o.sigma = 3;
    EXPECT_EQ(search(y, o).fitted(), 0);
  }
  {  // a spike on a real line does not take its place
    std::vector<uint16_t> y = spectrum(12, 1024, {{500, 6, 4000}}, 10);
    y[300] += 3000;
    const PeakSearch s = search(y);
    ASSERT_EQ(s.fitted(), 1);
    EXPECT_NEAR(s.lines[0].centroid, 500, 3 * s.lines[0].dcentroid);
  }
  {  // a line on a steep background (from 2000 down to about 50 counts a channel)
    const auto y = spectrum(13, 1024, {{400, 8, 20000}}, 2000, -1.9);
    const PeakSearch s = search(y);
    ASSERT_EQ(s.fitted(), 1);
    EXPECT_NEAR(s.lines[0].centroid, 400, 3 * s.lines[0].dcentroid);
    EXPECT_NEAR(s.lines[0].area, 20000, 3 * s.lines[0].darea);
  }
  {  // a line whose centre is 1.5 widths inside the range's start, and one past its stop
    const auto y = spectrum(14, 1024, {{206, 4, 4000}, {603, 4, 4000}}, 10);
    PeakOptions o;
    o.start = 200;
    o.stop = 600;
    const PeakSearch s = search(y, o);
    ASSERT_EQ(s.fitted(), 1);
    EXPECT_NEAR(s.lines[0].centroid, 206, 3 * s.lines[0].dcentroid);
    EXPECT_NEAR(s.lines[0].area, 4000, 3 * s.lines[0].darea);
    EXPECT_GE(s.regions[0].from, 200);
    EXPECT_LE(s.regions[0].to, 600);
  }
  {  // a triplet of overlapping lines: one region, three peaks
    const auto y = spectrum(15, 1024, {{480, 6, 5000}, {496, 6, 3000}, {512, 6, 5000}}, 10);
    const PeakSearch s = search(y);
    ASSERT_EQ(s.fitted(), 3);
    EXPECT_EQ(s.regions.size(), 1u);
    const double truth[] = {480, 496, 512}, area[] = {5000, 3000, 5000};
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(s.lines[k].centroid, truth[k], 3 * s.lines[k].dcentroid);
      EXPECT_NEAR(s.lines[k].area, area[k], 3 * s.lines[k].darea);
    }
  }
  {  // eight lines in a row, each window reaching the next: regions of at most six
    std::vector<Line> comb;
    for (int k = 0; k < 8; ++k) comb.push_back({300.0 + 25 * k, 5, 4000});
    const PeakSearch s = search(spectrum(16, 1024, comb, 10));
    ASSERT_EQ(s.fitted(), 8);
    EXPECT_GE(s.regions.size(), 2u);
    for (const PeakRegion& r : s.regions) EXPECT_LE(r.centroids.size(), static_cast<size_t>(kMaxMultiplet));
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(s.lines[k].area, 4000, 3 * s.lines[k].darea) << k;
  }
  {  // a range too short for any fit
    const auto y = spectrum(17, 1024, {{500, 1, 4000}}, 10);
    PeakOptions o;
    o.start = 498;
    o.stop = 502;
    const PeakSearch s = search(y, o);
    for (const FoundPeak& p : s.lines) EXPECT_FALSE(p.fitted);
  }
}

// Whatever the spectrum, every figure reported is finite and every width and area positive.
TEST(PeakSearch, FiguresAlwaysFinite) {
  for (unsigned long seed = 1; seed <= 20; ++seed) {
    std::vector<uint16_t> y = spectrum(seed, 512, {{100.0 + seed, 0.5 + seed % 7, 50.0 * seed}}, seed % 3);
    for (int k = 0; k < 20; ++k) y[(seed * 37 + k * 53) % 512] = static_cast<uint16_t>(seed * k * 97);
    if (seed % 5 == 0) std::fill(y.begin() + 200, y.end(), 65535);
    const PeakSearch s = search(y);
    for (const FoundPeak& p : s.lines) {
      if (!p.fitted) continue;
      for (double v : {p.centroid, p.dcentroid, p.sigma, p.dsigma, p.area, p.darea, p.height, p.chi2}) EXPECT_TRUE(std::isfinite(v));
      EXPECT_GE(p.sigma, kMinPeakSigma);
      EXPECT_GT(p.area, 0);
      EXPECT_GT(p.darea, 0);
    }
  }
}

// A window too short for its parameters is refused as not fitted.
TEST(PeakSearch, ShortWindowRefused) {
  const auto y = spectrum(18, 64, {{30, 2, 1000}}, 5);
  const double c[] = {30}, w[] = {2};
  RegionFit f;
  EXPECT_FALSE(fit_window(y.data(), 28, 32, c, w, 1, f));  // 5 channels, 5 parameters
  EXPECT_TRUE(fit_window(y.data(), 20, 40, c, w, 1, f));
}

// The model takes a width only through its square, so a fit may end on a negative width; its
// region and covariances are then those of the positive width, as the area's uncertainty
// (which uses the covariance of height and width) needs.
TEST(FitWindow, ANegativeWidthIsTheSameFitAsItsPositiveOne) {
  const auto y = spectrum(21, 256, {{128, 6, 4000}}, 8);
  const double c[] = {126}, up[] = {5}, down[] = {-5};
  RegionFit a, b;
  ASSERT_TRUE(fit_window(y.data(), 96, 160, c, up, 1, a));
  ASSERT_TRUE(fit_window(y.data(), 96, 160, c, down, 1, b));
  ASSERT_EQ(a.parameters, b.parameters);
  EXPECT_NEAR(a.region.sigmas[0], b.region.sigmas[0], 1e-4);
  EXPECT_GT(b.region.sigmas[0], 0);
  for (size_t i = 0; i < a.covariance.size(); ++i)
    EXPECT_NEAR(a.covariance[i], b.covariance[i], 1e-4 * (std::fabs(a.covariance[i]) + 1e-6)) << i;
}

}  // namespace
}  // namespace daq
