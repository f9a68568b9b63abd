#pragma once
// Peaks of a one-parameter spectrum found and fitted: a Gaussian-correlation filter proposes
// candidates, each candidate is fitted as a Gaussian on a linear background over a window of
// a few widths (candidates whose windows overlap together, up to six, with one background),
// by weighted non-linear least squares (GSL's multifit_nlinear, Poisson weights), and a
// candidate is kept as a peak when its net area is at least `threshold` times its
// uncertainty. Nothing here reads the system's state: the search works on a block of counts.
#include <cstdint>
#include <vector>

namespace daq {

inline constexpr double kDefaultPeakThreshold = 5.0;  // net area / its uncertainty
inline constexpr double kMinPeakSigma = 0.7;          // channels; narrower is not a peak
inline constexpr double kMaxPeakSigma = 2000.0;
inline constexpr int kMaxMultiplet = 6;               // peaks fitted together in one region
inline constexpr double kWindowSigmas = 4.0;          // a fit window reaches this far past its peaks

struct PeakOptions {
  int32_t start = 0, stop = 0;  // inclusive channel range searched and fitted
  double sigma = 0;             // expected width (channels); 0: estimated from the spectrum
  double threshold = kDefaultPeakThreshold;
};

// One line of the table: a fitted peak, or a strong candidate whose fit failed.
struct FoundPeak {
  bool fitted = false;
  double channel = 0;  // the filter's candidate channel
  double centroid = 0, dcentroid = 0;
  double sigma = 0, dsigma = 0;
  double height = 0;
  double area = 0, darea = 0;
  double chi2 = 0;  // the region's reduced chi-square
  int region = -1;  // index into the regions of its search (fitted peaks)
  double fwhm() const;
  double dfwhm() const;
};

// A fitted region: background b0 + b1 * (x - origin) and the Gaussians of its peaks.
struct PeakRegion {
  int32_t from = 0, to = 0;  // channels of the fit window
  double origin = 0;
  double b0 = 0, b1 = 0;
  double chi2 = 0;
  std::vector<double> centroids, sigmas, heights;
};

struct PeakSearch {
  double sigma = 0;                // the width the search used (given or estimated)
  std::vector<FoundPeak> lines;    // channel order, fitted and not fitted
  std::vector<PeakRegion> regions;
  int fitted() const;
};

PeakSearch find_peaks(const uint16_t* data, int32_t length, const PeakOptions& options);

// One fit of a window as the search makes it: n Gaussians started at the given centroids and
// widths on a linear background. True when it converged; region holds the fitted parameters
// and covariance the (scaled) covariance matrix, row-major, 2 + 3n square, parameters in the
// order b0, b1, then height, centroid, sigma of each peak.
struct RegionFit {
  PeakRegion region;
  std::vector<double> covariance;
  int parameters = 0;
  int status = 0;  // GSL's status of the driver
};
bool fit_window(const uint16_t* data, int32_t from, int32_t to, const double* centroids, const double* sigmas, int n,
                RegionFit& fit);

// Every fit a search makes, its window and its start values, for measuring the fits alone.
struct FitWindow {
  int32_t from = 0, to = 0;
  std::vector<double> centroids, sigmas;
};
PeakSearch find_peaks(const uint16_t* data, int32_t length, const PeakOptions& options,
                      std::vector<FitWindow>* windows);

}  // namespace daq
