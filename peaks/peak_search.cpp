// The peak search and fit (peak_search.h). The filter is the negative second derivative of a
// Gaussian, made of zero sum so that a linear background gives nothing; its output divided by
// its Poisson standard deviation is the significance of a bump of about that width. The fit is
// GSL's trust-region least squares with the analytic Jacobian of the model.
#include "peaks/peak_search.h"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_vector.h>

#include <algorithm>
#include <cmath>

namespace daq {

namespace {

constexpr double kSqrt2Pi = 2.5066282746310002;
constexpr double kFwhmPerSigma = 2.3548200450309493;  // 2 sqrt(2 ln 2)
constexpr double kCandidateZ = 3.0;   // the filter's significance for a candidate
constexpr int kMaxIterations = 50;
constexpr int kEstimateTries = 8;     // strongest candidates tried when estimating the width
constexpr double kScaleStep = 1.4;    // between the widths tried when estimating
// The filter is narrower than the peaks it looks for, so that lines closer than a few widths
// still show as two maxima.
constexpr double kFilterPerSigma = 0.6;

bool finite(double x) { return std::isfinite(x); }

void gsl_errors_returned() {
  // GSL's default handler aborts the program; every GSL call here checks its status instead.
  static const bool off = (gsl_set_error_handler_off(), true);
  (void)off;
}

// The kernel at one width: k[j + half] for j = -half to half.
struct Kernel {
  int half = 0;
  std::vector<double> k;
};

Kernel make_kernel(double s) {
  Kernel K;
  K.half = std::max(1, static_cast<int>(std::ceil(3.0 * s)));
  K.k.resize(2 * K.half + 1);
  double sum = 0;
  for (int j = -K.half; j <= K.half; ++j) {
    const double u = j * j / (s * s);
    sum += K.k[j + K.half] = (1.0 - u) * std::exp(-0.5 * u);
  }
  const double mean = sum / static_cast<double>(K.k.size());
  for (double& v : K.k) v -= mean;
  return K;
}

double variance_of(uint16_t counts) { return counts > 1 ? counts : 1.0; }

// The significance at channel i with the data cut to [a, b]. Where the kernel reaches past the
// range it is cut there and made again of zero sum and zero first moment, so that a straight
// background still gives nothing.
double significance_at(const uint16_t* y, int32_t a, int32_t b, const Kernel& K, int32_t i) {
  const int lo = static_cast<int>(std::max<int32_t>(-K.half, a - i));
  const int hi = static_cast<int>(std::min<int32_t>(K.half, b - i));
  double s = 0, v = 0;
  if (lo == -K.half && hi == K.half) {
    for (int j = lo; j <= hi; ++j) {
      const double k = K.k[j + K.half];
      s += k * y[i + j];
      v += k * k * variance_of(y[i + j]);
    }
  } else {
    const int n = hi - lo + 1;
    if (n < 3) return 0;
    // Least-squares removal of a + b j from the cut kernel.
    double sj = 0, sjj = 0, sk = 0, skj = 0;
    for (int j = lo; j <= hi; ++j) {
      const double k = K.k[j + K.half];
      sj += j, sjj += static_cast<double>(j) * j, sk += k, skj += k * j;
    }
    const double det = n * sjj - sj * sj;
    if (det <= 0) return 0;
    const double alpha = (sk * sjj - sj * skj) / det, beta = (n * skj - sj * sk) / det;
    for (int j = lo; j <= hi; ++j) {
      const double k = K.k[j + K.half] - alpha - beta * j;
      s += k * y[i + j];
      v += k * k * variance_of(y[i + j]);
    }
  }
  return v > 0 ? s / std::sqrt(v) : 0;
}

struct Candidate {
  int32_t channel = 0;
  double z = 0;
  double scale = 0;
  double width = 0;  // the peak's width it stands for: the fit's start
};

// Local maxima of the significance at least `least`, every stride channels of [a, b].
void filter_maxima(const uint16_t* y, int32_t a, int32_t b, double scale, int stride, double least,
                   std::vector<Candidate>& out) {
  const Kernel K = make_kernel(scale);
  const int32_t n = (b - a) / stride + 1;
  std::vector<double> z(n);
  for (int32_t k = 0; k < n; ++k) z[k] = significance_at(y, a, b, K, a + k * stride);
  // A maximum needs a neighbour on each side: at the range's ends the cut filter rises toward
  // any slope that leaves the range.
  for (int32_t k = 1; k + 1 < n; ++k) {
    if (z[k] < least) continue;
    if (z[k - 1] >= z[k] || z[k + 1] > z[k]) continue;
    out.push_back({a + k * stride, z[k], scale});
  }
}

// The model and its Jacobian for GSL.
struct Model {
  const uint16_t* y;
  int32_t from;
  double origin;
  int peaks;
};

int model_f(const gsl_vector* p, void* params, gsl_vector* f) {
  const Model& m = *static_cast<const Model*>(params);
  const double b0 = gsl_vector_get(p, 0), b1 = gsl_vector_get(p, 1);
  for (size_t i = 0; i < f->size; ++i) {
    const double x = static_cast<double>(m.from) + static_cast<double>(i);
    double v = b0 + b1 * (x - m.origin);
    for (int k = 0; k < m.peaks; ++k) {
      const double h = gsl_vector_get(p, 2 + 3 * k), mu = gsl_vector_get(p, 3 + 3 * k),
                   s = gsl_vector_get(p, 4 + 3 * k);
      const double t = (x - mu) / s;
      v += h * std::exp(-0.5 * t * t);
    }
    gsl_vector_set(f, i, v - m.y[m.from + static_cast<int32_t>(i)]);
  }
  return GSL_SUCCESS;
}

int model_df(const gsl_vector* p, void* params, gsl_matrix* J) {
  const Model& m = *static_cast<const Model*>(params);
  for (size_t i = 0; i < J->size1; ++i) {
    const double x = static_cast<double>(m.from) + static_cast<double>(i);
    gsl_matrix_set(J, i, 0, 1.0);
    gsl_matrix_set(J, i, 1, x - m.origin);
    for (int k = 0; k < m.peaks; ++k) {
      const double h = gsl_vector_get(p, 2 + 3 * k), mu = gsl_vector_get(p, 3 + 3 * k),
                   s = gsl_vector_get(p, 4 + 3 * k);
      const double t = (x - mu) / s;
      const double e = std::exp(-0.5 * t * t);
      gsl_matrix_set(J, i, 2 + 3 * k, e);
      gsl_matrix_set(J, i, 3 + 3 * k, h * e * t / s);
      gsl_matrix_set(J, i, 4 + 3 * k, h * e * t * t / s);
    }
  }
  return GSL_SUCCESS;
}

// A straight line through the means of three channels at each end of the window, as the
// background's start values.
void start_background(const uint16_t* y, int32_t from, int32_t to, double origin, double& b0, double& b1) {
  const int32_t n = std::min<int32_t>(3, (to - from + 1) / 2);
  double left = 0, right = 0;
  for (int32_t k = 0; k < n; ++k) left += y[from + k], right += y[to - k];
  left /= n, right /= n;
  const double xl = from + (n - 1) / 2.0, xr = to - (n - 1) / 2.0;
  b1 = xr > xl ? (right - left) / (xr - xl) : 0;
  b0 = left + b1 * (origin - xl);
}

}  // namespace

double FoundPeak::fwhm() const { return kFwhmPerSigma * sigma; }
double FoundPeak::dfwhm() const { return kFwhmPerSigma * dsigma; }

int PeakSearch::fitted() const {
  int n = 0;
  for (const FoundPeak& p : lines) n += p.fitted;
  return n;
}

bool fit_window(const uint16_t* data, int32_t from, int32_t to, const double* centroids, const double* sigmas, int n,
                RegionFit& fit) {
  gsl_errors_returned();
  const int p = 2 + 3 * n;
  const int32_t channels = to - from + 1;
  fit = RegionFit{};
  fit.parameters = p;
  fit.region.from = from;
  fit.region.to = to;
  // A window must leave at least one degree of freedom.
  if (n < 1 || channels <= p) {
    fit.status = GSL_EBADLEN;
    return false;
  }
  Model m{data, from, (from + to) / 2.0, n};
  std::vector<double> start(p), weights(channels);
  start_background(data, from, to, m.origin, start[0], start[1]);
  for (int k = 0; k < n; ++k) {
    const int32_t c = std::clamp<int32_t>(static_cast<int32_t>(std::lround(centroids[k])), from, to);
    start[2 + 3 * k] = std::max(1.0, data[c] - (start[0] + start[1] * (c - m.origin)));
    start[3 + 3 * k] = centroids[k];
    start[4 + 3 * k] = sigmas[k];
  }
  for (int32_t i = 0; i < channels; ++i) weights[i] = 1.0 / variance_of(data[from + i]);

  gsl_multifit_nlinear_fdf fdf{};
  fdf.f = model_f;
  fdf.df = model_df;
  fdf.fvv = nullptr;
  fdf.n = static_cast<size_t>(channels);
  fdf.p = static_cast<size_t>(p);
  fdf.params = &m;
  gsl_multifit_nlinear_parameters params = gsl_multifit_nlinear_default_parameters();
  gsl_multifit_nlinear_workspace* w =
      gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &params, static_cast<size_t>(channels), static_cast<size_t>(p));
  if (!w) {
    fit.status = GSL_ENOMEM;
    return false;
  }
  gsl_vector_view x0 = gsl_vector_view_array(start.data(), static_cast<size_t>(p));
  gsl_vector_view wts = gsl_vector_view_array(weights.data(), static_cast<size_t>(channels));
  int status = gsl_multifit_nlinear_winit(&x0.vector, &wts.vector, &fdf, w);
  int info = 0;
  if (status == GSL_SUCCESS) status = gsl_multifit_nlinear_driver(kMaxIterations, 1e-6, 1e-6, 1e-10, nullptr, nullptr, &info, w);
  fit.status = status;
  bool ok = status == GSL_SUCCESS;
  if (ok) {
    const gsl_vector* x = gsl_multifit_nlinear_position(w);
    gsl_matrix* covar = gsl_matrix_alloc(static_cast<size_t>(p), static_cast<size_t>(p));
    double chi2 = 0;
    gsl_blas_ddot(gsl_multifit_nlinear_residual(w), gsl_multifit_nlinear_residual(w), &chi2);
    const double chi2nu = chi2 / static_cast<double>(channels - p);
    ok = covar && gsl_multifit_nlinear_covar(gsl_multifit_nlinear_jac(w), 1e-12, covar) == GSL_SUCCESS &&
         finite(chi2nu);
    if (ok) {
      const double scale = chi2nu > 1 ? chi2nu : 1;
      fit.covariance.resize(static_cast<size_t>(p) * p);
      for (int r = 0; r < p; ++r)
        for (int c = 0; c < p; ++c) fit.covariance[r * p + c] = gsl_matrix_get(covar, r, c) * scale;
      PeakRegion& g = fit.region;
      g.origin = m.origin;
      g.b0 = gsl_vector_get(x, 0);
      g.b1 = gsl_vector_get(x, 1);
      g.chi2 = chi2nu;
      for (int k = 0; k < n; ++k) {
        g.heights.push_back(gsl_vector_get(x, 2 + 3 * k));
        g.centroids.push_back(gsl_vector_get(x, 3 + 3 * k));
        // The model uses a width only through its square, so the fit may end on a negative one:
        // it is the same fit as the positive width, whose covariances with the other parameters
        // (the area's uncertainty uses the one with the height) have the opposite sign.
        const double sigma = gsl_vector_get(x, 4 + 3 * k);
        g.sigmas.push_back(std::fabs(sigma));
        if (sigma < 0) {
          const int s = 4 + 3 * k;
          for (int q = 0; q < p; ++q) {
            fit.covariance[s * p + q] = -fit.covariance[s * p + q];
            fit.covariance[q * p + s] = -fit.covariance[q * p + s];
          }
        }
      }
    }
    if (covar) gsl_matrix_free(covar);
  }
  gsl_multifit_nlinear_free(w);
  return ok;
}

namespace {

// A peak's figures from a converged fit; false when any is not finite or not positive.
bool peak_figures(const RegionFit& f, int k, FoundPeak& out) {
  const int p = f.parameters;
  const auto cov = [&](int r, int c) { return f.covariance[(2 + 3 * k + r) * p + (2 + 3 * k + c)]; };
  const double h = f.region.heights[k], s = f.region.sigmas[k];
  out.centroid = f.region.centroids[k];
  out.sigma = s;
  out.height = h;
  out.dcentroid = std::sqrt(cov(1, 1));
  out.dsigma = std::sqrt(cov(2, 2));
  out.area = kSqrt2Pi * h * s;
  const double var = 2 * M_PI * (s * s * cov(0, 0) + h * h * cov(2, 2) + 2 * h * s * cov(0, 2));
  out.darea = var > 0 ? std::sqrt(var) : 0;
  out.chi2 = f.region.chi2;
  return finite(out.centroid) && finite(out.dcentroid) && finite(out.sigma) && finite(out.dsigma) && finite(out.area) &&
         finite(out.darea) && finite(out.height) && s > 0 && out.area > 0 && out.darea > 0 && out.dcentroid > 0;
}

// The fitted model of a region at channel x.
double region_value(const PeakRegion& g, double x) {
  double v = g.b0 + g.b1 * (x - g.origin);
  for (size_t k = 0; k < g.centroids.size(); ++k) {
    const double t = (x - g.centroids[k]) / g.sigmas[k];
    v += g.heights[k] * std::exp(-0.5 * t * t);
  }
  return v;
}

// The strongest bump left in a fit's residuals, through the filter of width scale: its
// channel and significance (channels where the whole filter fits inside the window).
Candidate residual_bump(const uint16_t* y, const PeakRegion& g, double scale) {
  const Kernel K = make_kernel(scale);
  Candidate best;
  for (int32_t i = g.from + K.half; i + K.half <= g.to; ++i) {
    double s = 0, v = 0;
    for (int j = -K.half; j <= K.half; ++j) {
      const double k = K.k[j + K.half];
      s += k * (y[i + j] - region_value(g, i + j));
      v += k * k * variance_of(y[i + j]);
    }
    const double z = v > 0 ? s / std::sqrt(v) : 0;
    if (z > best.z) best = {i, z, scale, 0};
  }
  return best;
}

struct Group {
  int32_t from = 0, to = 0;
  std::vector<Candidate> candidates;
  double reach_from = 0, reach_to = 0;  // how far a widened window may go: halfway to the next groups
};

class Search {
 public:
  Search(const uint16_t* y, const PeakOptions& o, std::vector<FitWindow>* windows) : y_(y), o_(o), windows_(windows) {}

  bool fit(int32_t from, int32_t to, const std::vector<double>& c, const std::vector<double>& s, RegionFit& f) {
    if (windows_) windows_->push_back({from, to, c, s});
    return fit_window(y_, from, to, c.data(), s.data(), static_cast<int>(c.size()), f);
  }

  int32_t window_edge(double x) const {
    return static_cast<int32_t>(std::clamp<double>(std::floor(x), o_.start, o_.stop));
  }

  // The width of the narrowest of the strongest peaks that fit as one with an acceptable
  // chi-square (the detector's resolution; broader bumps are structure of the background);
  // without one, the narrowest that fits at all (a blend is wider than its lines); 0 when none
  // fits. fallback is the filter width of the strongest candidate.
  double estimate_sigma(double& fallback) {
    const int32_t a = o_.start, b = o_.stop;
    std::vector<Candidate> found;
    const int32_t span = b - a + 1;
    // Widths up to a sixteenth of the range: a fit window of a few of them then still has
    // background on both sides.
    for (double s = kMinPeakSigma; s <= kMaxPeakSigma && 16 * s <= span; s *= kScaleStep)
      filter_maxima(y_, a, b, s, std::max(1, static_cast<int>(s / 4)), std::max(kCandidateZ, o_.threshold), found);
    std::sort(found.begin(), found.end(), [](const Candidate& l, const Candidate& r) { return l.z > r.z; });
    fallback = found.empty() ? 0 : found.front().scale;
    // The same feature shows at many widths: one tried covers the candidates within two
    // filter widths of it, or within 1.5 of its fitted widths.
    std::vector<Candidate> tried;
    double narrowest_good = 0, narrowest = 0;
    for (const Candidate& c : found) {
      if (static_cast<int>(tried.size()) >= kEstimateTries) break;
      bool near = false;
      for (const Candidate& t : tried)
        near |= std::fabs(c.channel - t.channel) <= std::max(2 * std::min(c.scale, t.scale), 1.5 * t.width);
      if (near) continue;
      tried.push_back(c);
      // A bump shows best through a filter about three times its width: the first fit is
      // made over a window of half the filter's width, the second over the peak's own.
      RegionFit f;
      const double guess = std::max(kMinPeakSigma, c.scale / 2);
      int32_t from = window_edge(c.channel - kWindowSigmas * guess), to = window_edge(c.channel + kWindowSigmas * guess);
      FoundPeak p;
      if (!fit(from, to, {static_cast<double>(c.channel)}, {guess}, f) || !peak_figures(f, 0, p)) continue;
      if (p.sigma < kMinPeakSigma || std::fabs(p.centroid - c.channel) > 2 * c.scale) continue;
      from = window_edge(p.centroid - kWindowSigmas * p.sigma), to = window_edge(p.centroid + kWindowSigmas * p.sigma);
      if (!fit(from, to, {p.centroid}, {p.sigma}, f) || !peak_figures(f, 0, p)) continue;
      if (std::fabs(p.centroid - c.channel) <= 2 * c.scale) tried.back().width = p.sigma;
      if (p.sigma < kMinPeakSigma || std::fabs(p.centroid - c.channel) > 2 * c.scale) continue;
      if (p.area < o_.threshold * p.darea) continue;
      const double dof = (to - from + 1) - f.parameters;
      if (p.chi2 <= 1 + 3 * std::sqrt(2 / dof) && (narrowest_good == 0 || p.sigma < narrowest_good))
        narrowest_good = p.sigma;
      if (narrowest == 0 || p.sigma < narrowest) narrowest = p.sigma;
    }
    return std::min(narrowest_good > 0 ? narrowest_good : narrowest, kMaxPeakSigma);
  }

  std::vector<Group> groups(std::vector<Candidate>& c) const {
    std::sort(c.begin(), c.end(), [](const Candidate& l, const Candidate& r) { return l.channel < r.channel; });
    std::vector<Group> out;
    for (const Candidate& k : c) {
      const int32_t lo = window_edge(k.channel - kWindowSigmas * k.width), hi = window_edge(k.channel + kWindowSigmas * k.width);
      if (!out.empty() && lo <= out.back().to) {
        Group& g = out.back();
        if (static_cast<int>(g.candidates.size()) < kMaxMultiplet) {
          g.candidates.push_back(k);
          g.to = std::max(g.to, hi);
          continue;
        }
        // A seventh peak starts a region of its own: the two meet halfway between.
        const int32_t m = (g.candidates.back().channel + k.channel) / 2;
        g.to = m;
        out.push_back({m + 1, hi, {k}, 0, 0});
        continue;
      }
      out.push_back({lo, hi, {k}, 0, 0});
    }
    for (size_t i = 0; i < out.size(); ++i) {
      out[i].reach_from = i > 0 ? (out[i - 1].candidates.back().channel + out[i].candidates.front().channel) / 2.0 : o_.start;
      out[i].reach_to =
          i + 1 < out.size() ? (out[i].candidates.back().channel + out[i + 1].candidates.front().channel) / 2.0 : o_.stop;
    }
    return out;
  }

  // Whether every peak of a converged fit is one: positive and finite, not too narrow, inside
  // its window and at least threshold times its uncertainty. peaks gets their figures.
  bool all_peaks(const RegionFit& f, const Group& g, const std::vector<Candidate>& c, std::vector<FoundPeak>& peaks) const {
    peaks.assign(c.size(), FoundPeak{});
    bool all = true;
    for (size_t k = 0; k < c.size(); ++k) {
      FoundPeak& p = peaks[k];
      p.channel = c[k].channel;
      all = all && peak_figures(f, static_cast<int>(k), p) && p.sigma >= kMinPeakSigma && p.centroid >= g.from &&
            p.centroid <= g.to && p.area >= o_.threshold * p.darea;
    }
    return all;
  }

  // A multiplet that does not converge as a whole is built up from its strongest candidate:
  // each next one (by strength) is kept when the fit with it converges and all its peaks are
  // peaks, the others starting where the last kept fit left them.
  std::vector<Candidate> built_up(const Group& g, std::vector<Candidate> c) {
    std::sort(c.begin(), c.end(), [](const Candidate& l, const Candidate& r) { return l.z > r.z; });
    std::vector<Candidate> kept;
    std::vector<FoundPeak> peaks;
    for (const Candidate& next : c) {
      std::vector<Candidate> trial = kept;
      trial.push_back(next);
      std::vector<double> cs, ss;
      for (const Candidate& k : trial) cs.push_back(k.channel), ss.push_back(k.width);
      RegionFit f;
      if (!fit(g.from, g.to, cs, ss, f) || !all_peaks(f, g, trial, peaks)) continue;
      for (size_t k = 0; k < trial.size(); ++k) {
        trial[k].channel = static_cast<int32_t>(std::lround(peaks[k].centroid));
        trial[k].width = std::min(peaks[k].sigma, kMaxPeakSigma);
      }
      kept = std::move(trial);
    }
    return kept;
  }

  // Fits a group, dropping its weakest candidate until every one left is a peak.
  void fit_group(Group g, double s, PeakSearch& result) {
    std::vector<Candidate>& c = g.candidates;
    bool widened = false;
    int added = 0;        // lines added from the residuals
    size_t narrowed = 0;  // the number of peaks last started all at the search's width
    while (!c.empty()) {
      std::vector<double> cs, ss;
      for (const Candidate& k : c) cs.push_back(k.channel), ss.push_back(k.width);
      RegionFit f;
      if (!fit(g.from, g.to, cs, ss, f)) {
        if (c.size() == 1 && !widened) {
          // A lone bump broader than it looked: once more over twice the width.
          widened = true;
          c[0].width *= 2;
          g.from = std::min(g.from, window_edge(std::max(c[0].channel - kWindowSigmas * c[0].width, g.reach_from)));
          g.to = std::max(g.to, window_edge(std::min(c[0].channel + kWindowSigmas * c[0].width, g.reach_to)));
          continue;
        }
        if (c.size() == 1) {
          // A strong candidate that cannot be fitted is reported so; a weak one is noise.
          if (c[0].z >= o_.threshold) {
            FoundPeak p;
            p.channel = c[0].channel;
            result.lines.push_back(p);
          }
          return;
        }
        // A multiplet started at mixed widths may run off: once more with every width the
        // search's, then without its weakest candidate.
        if (narrowed != c.size()) {
          narrowed = c.size();
          bool changed = false;
          for (Candidate& k : c) changed |= k.width != s, k.width = s;
          if (changed) continue;
        }
        const Candidate strongest =
            *std::max_element(c.begin(), c.end(), [](const Candidate& l, const Candidate& r) { return l.z < r.z; });
        c = built_up(g, c);
        if (c.empty()) {
          if (strongest.z >= o_.threshold) {
            FoundPeak p;
            p.channel = strongest.channel;
            result.lines.push_back(p);
          }
          return;
        }
        continue;
      }
      // The worst peak of the fit: one that is none (too narrow, outside its window, not
      // positive) first, then the least significant below the threshold.
      int worst = -1;
      double worst_ratio = o_.threshold;
      std::vector<FoundPeak> peaks(c.size());
      for (size_t k = 0; k < c.size(); ++k) {
        FoundPeak& p = peaks[k];
        p.channel = c[k].channel;
        const bool figures = peak_figures(f, static_cast<int>(k), p);
        double ratio = figures ? p.area / p.darea : -1;
        if (!figures || p.sigma < kMinPeakSigma || p.centroid < g.from || p.centroid > g.to) ratio = -1;
        if (ratio < worst_ratio) worst_ratio = ratio, worst = static_cast<int>(k);
      }
      if (worst >= 0) {
        // The others start again where this fit left them, when that is inside the window.
        for (size_t k = 0; k < c.size(); ++k) {
          const FoundPeak& p = peaks[k];
          if (static_cast<int>(k) == worst || !(p.centroid >= g.from && p.centroid <= g.to)) continue;
          if (!(p.sigma >= kMinPeakSigma && p.sigma <= kMaxPeakSigma)) continue;
          c[k].channel = static_cast<int32_t>(std::lround(p.centroid));
          c[k].width = p.sigma;
        }
        c.erase(c.begin() + worst);
        continue;
      }
      // A line hidden in a multiplet shows in the residuals of a poor fit: it is added where
      // they bump most, and kept when the fit with it has every peak a peak.
      const double dof = (g.to - g.from + 1) - f.parameters;
      if (added < 2 && c.size() < static_cast<size_t>(kMaxMultiplet) && f.region.chi2 > 1 + 3 * std::sqrt(2 / dof)) {
        ++added;
        f.region.from = g.from, f.region.to = g.to;
        const Candidate bump = residual_bump(y_, f.region, std::max(kMinPeakSigma, kFilterPerSigma * s));
        if (bump.z >= o_.threshold) {
          std::vector<Candidate> trial = c;
          for (size_t k = 0; k < trial.size(); ++k) {
            trial[k].channel = static_cast<int32_t>(std::lround(peaks[k].centroid));
            trial[k].width = peaks[k].sigma;
          }
          trial.push_back({bump.channel, bump.z, bump.scale, s});
          std::vector<double> cs, ss;
          for (const Candidate& k : trial) cs.push_back(k.channel), ss.push_back(k.width);
          RegionFit more;
          std::vector<FoundPeak> more_peaks;
          if (fit(g.from, g.to, cs, ss, more) && all_peaks(more, g, trial, more_peaks)) {
            c = std::move(trial);
            continue;
          }
        }
      }
      // Peaks broader than the search's width need a wider window for their background: the
      // fit is made once more over the window their own widths ask for.
      if (!widened) {
        widened = true;
        double lo = g.from, hi = g.to;
        for (const FoundPeak& p : peaks)
          lo = std::min(lo, p.centroid - kWindowSigmas * p.sigma), hi = std::max(hi, p.centroid + kWindowSigmas * p.sigma);
        const int32_t from = std::min(g.from, window_edge(std::max(lo, g.reach_from)));
        const int32_t to = std::max(g.to, window_edge(std::min(hi, g.reach_to)));
        const double grow = 0.1 * (g.to - g.from);
        if (g.from - from > grow || to - g.to > grow) {
          g.from = from, g.to = to;
          for (size_t k = 0; k < c.size(); ++k) {
            c[k].channel = static_cast<int32_t>(std::lround(peaks[k].centroid));
            c[k].width = peaks[k].sigma;
          }
          continue;
        }
      }
      PeakRegion region = f.region;
      region.centroids.clear(), region.sigmas.clear(), region.heights.clear();
      const int index = static_cast<int>(result.regions.size());
      for (FoundPeak& p : peaks) {
        // A peak centred outside the range searched belongs to the channels beyond it.
        if (p.centroid < o_.start || p.centroid > o_.stop) continue;
        p.fitted = true;
        p.region = index;
        region.centroids.push_back(p.centroid);
        region.sigmas.push_back(p.sigma);
        region.heights.push_back(p.height);
        result.lines.push_back(p);
      }
      if (!region.centroids.empty()) result.regions.push_back(std::move(region));
      return;
    }
  }

  // Candidates over a ladder of filter widths from kFilterPerSigma of the search's width to
  // twelve times that, each standing for a peak of the search's width or half the filter's,
  // whichever is more. They are taken from the narrowest filter up; one seen through a
  // broader filter is passed over where the same feature is already taken at least as strong,
  // or where two strong candidates are near it (it is their blend). Otherwise it replaces the
  // same feature seen narrower; the lines distinct from it stay, to be fitted beside it.
  std::vector<Candidate> candidates(double s) const {
    const int32_t span = o_.stop - o_.start + 1;
    std::vector<Candidate> all;
    const double f0 = std::max(kMinPeakSigma, kFilterPerSigma * s);
    for (double f = f0; f == f0 || (f <= 12 * kFilterPerSigma * s && 2 * std::ceil(3 * f) + 1 <= span); f *= kScaleStep)
      filter_maxima(y_, o_.start, o_.stop, f, std::max(1, static_cast<int>(f / 4)), kCandidateZ, all);
    std::vector<Candidate> taken;
    for (Candidate& c : all) {  // already narrowest first
      c.width = std::max(s, c.scale / 2);
      // Near: the two peaks' widths overlap. The same feature: as close as the narrower one's
      // width and a half, or half the broader one's.
      const auto near = [&](const Candidate& t) {
        return t.scale < c.scale && std::fabs(t.channel - c.channel) <= c.width + t.width;
      };
      const auto same = [&](const Candidate& t) {
        return near(t) && std::fabs(t.channel - c.channel) <= std::max(1.5 * t.width, c.width / 2);
      };
      int strong = 0;
      bool passed = false;
      for (const Candidate& t : taken) {
        if (!near(t)) continue;
        strong += t.z >= o_.threshold;
        passed |= same(t) && t.z >= c.z;
      }
      if (passed || strong >= 2) continue;
      std::erase_if(taken, same);
      taken.push_back(c);
    }
    return taken;
  }

  PeakSearch search_at(double s) {
    PeakSearch result;
    result.sigma = s;
    std::vector<Candidate> c = candidates(s);
    for (Group& g : groups(c)) fit_group(std::move(g), s, result);
    std::stable_sort(result.lines.begin(), result.lines.end(), [](const FoundPeak& l, const FoundPeak& r) {
      return (l.fitted ? l.centroid : l.channel) < (r.fitted ? r.centroid : r.channel);
    });
    return result;
  }

  PeakSearch run() {
    double fallback = 0;
    double s = o_.sigma > 0 ? o_.sigma : estimate_sigma(fallback);
    if (s <= 0) s = fallback;
    if (s <= 0) return {};
    s = std::max(s, kMinPeakSigma);
    PeakSearch result = search_at(s);
    // An estimate taken from a blend is too wide to part its lines: when the peaks fitted are
    // narrower, the search is made again at their median width, and kept if it finds as many.
    for (int again = 0; again < 2 && o_.sigma <= 0; ++again) {
      std::vector<double> widths;
      for (const FoundPeak& p : result.lines)
        if (p.fitted) widths.push_back(p.sigma);
      if (widths.empty()) break;
      std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
      const double median = std::max(kMinPeakSigma, widths[widths.size() / 2]);
      if (median >= 0.8 * s) break;
      s = median;
      PeakSearch narrower = search_at(s);
      if (narrower.fitted() < result.fitted()) break;  // the first search parted more
      result = std::move(narrower);
    }
    return result;
  }

 private:
  const uint16_t* y_;
  PeakOptions o_;
  std::vector<FitWindow>* windows_;
};

}  // namespace

PeakSearch find_peaks(const uint16_t* data, int32_t length, const PeakOptions& options, std::vector<FitWindow>* windows) {
  PeakOptions o = options;
  o.start = std::max<int32_t>(o.start, 0);
  o.stop = std::min<int32_t>(o.stop, length - 1);
  if (!data || o.start > o.stop || !(o.threshold > 0) || !finite(o.sigma)) return {};
  return Search(data, o, windows).run();
}

PeakSearch find_peaks(const uint16_t* data, int32_t length, const PeakOptions& options) {
  return find_peaks(data, length, options, nullptr);
}

}  // namespace daq
