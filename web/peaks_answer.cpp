// /api/arrays/NAME/peaks: the table of the peaks command as JSON, and the regions' curves.
#include "web/peaks_answer.h"

#include <charconv>
#include <cmath>
#include <string>

#include "app/daq.h"
#include "peaks/peaks.h"
#include "web/json.h"

namespace daq {

namespace {

// A whole number, or a decimal one for the widths and the threshold; nothing else in the text.
bool parse_number(const std::string& text, double& x) {
  // from_chars stops at the first character it cannot use, so the end pointer has to be checked:
  // "2.5x" stops at the x and is refused. It also reads "inf" and "nan", which isfinite turns
  // away.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), x);
  return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(x);
}

// Reads an unsigned number, for which from_chars takes no minus sign, so "-1" is refused. channel
// is written only on success. With a length of 4096, "4095" passes and "4096" does not.
bool parse_channel(const std::string& text, int32_t length, int32_t& channel) {
  uint32_t n = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || n >= static_cast<uint32_t>(length))
    return false;
  channel = static_cast<int32_t>(n);
  return true;
}

}  // namespace

bool prepare_peaks(Daq& d, int index, const WebRequest& r, PeaksWork& work, WebAnswer& error) {
  const ArrayDescriptor& a = d.store.array_table[index];
  // Fills error and returns false, so that each check can refuse in a single return statement.
  const auto refuse = [&](std::string text) {
    error = error_answer(400, text);
    return false;
  };
  if (!one_parameter_counts(a)) return refuse(std::string(a.name) + " is not a one-parameter spectrum");
  PeakOptions o;
  o.start = 0;
  o.stop = a.length - 1;
  // A parameter that is absent leaves its field at the default set above, the whole array.
  for (auto [name, field] : {std::pair{"start", &o.start}, std::pair{"stop", &o.stop}})
    if (const std::string* text = r.param(name); text && !parse_channel(*text, a.length, *field))
      return refuse(std::string(name) + " must be a channel from 0 to " + std::to_string(a.length - 1));
  // Compared only after both are read, as either may still be the default. Equal ends pass: they
  // are a range of one channel.
  if (o.start > o.stop) return refuse("start must not be above stop");
  if (const std::string* text = r.param("sigma")) {
    if (!parse_number(*text, o.sigma) || o.sigma < kMinPeakSigma || o.sigma > kMaxPeakSigma)
      return refuse("sigma must be a width from 0.7 to 2000 channels");
  }
  if (const std::string* text = r.param("threshold")) {
    if (!parse_number(*text, o.threshold) || o.threshold <= 0 || o.threshold > 1000)
      return refuse("threshold must be above 0 and at most 1000");
  }

  // Filled only after all the checks have passed. What peaks_json needs is copied here, so the
  // worker does not depend on the array once this returns.
  work.name = a.name;
  work.channels.assign(a.data, a.data + a.length);
  work.cal_slope = a.cal_slope;
  work.cal_intercept = a.cal_intercept;
  work.ndat = a.ndat;
  work.options = o;
  return true;
}

WebAnswer peaks_json(const PeaksWork& w) {
  const PeakOptions& o = w.options;
  const int32_t length = static_cast<int32_t>(w.channels.size());
  const PeakSearch s = find_peaks(w.channels.data(), length, o);
  const bool calibrated = w.ndat >= 2;
  JsonWriter j;
  j.begin_object().key("name").value(w.name).key("length").value(length);
  j.key("start").value(o.start).key("stop").value(o.stop);
  // sigma is the one the search reports, while the threshold is the one in the options.
  j.key("sigma").value(s.sigma).key("threshold").value(o.threshold);
  if (calibrated) {
    j.key("calibration").begin_object().key("slope").value(w.cal_slope).key("intercept").value(w.cal_intercept);
    j.key("points").value(static_cast<int>(w.ndat)).end_object();
  }
  j.key("peaks").begin_array();
  // Counts the fitted lines alone, so the numbers run from 1 without gaps; the others are listed
  // by channel under not_fitted.
  int number = 0;
  for (const FoundPeak& p : s.lines) {
    if (!p.fitted) continue;
    j.begin_object().key("number").value(++number);
    j.key("centroid").value(p.centroid).key("dcentroid").value(p.dcentroid);
    j.key("fwhm").value(p.fwhm()).key("dfwhm").value(p.dfwhm());
    j.key("area").value(p.area).key("darea").value(p.darea);
    j.key("height").value(p.height).key("chi2").value(p.chi2).key("region").value(p.region);
    if (calibrated) {
      // The calibration is linear, so the error scales with the slope's size, and a negative slope
      // still gives a positive error. Slope 0.5 and intercept 10 turn a centroid of 200 +- 0.4
      // into 110 +- 0.2. Both figures are left out if either is not finite.
      const double e = w.cal_slope * p.centroid + w.cal_intercept, de = std::fabs(w.cal_slope) * p.dcentroid;
      if (std::isfinite(e) && std::isfinite(de)) j.key("energy").value(e).key("denergy").value(de);
    }
    j.end_object();
  }
  j.end_array();
  j.key("not_fitted").begin_array();
  for (const FoundPeak& p : s.lines)
    if (!p.fitted) j.value(p.channel);
  j.end_array();
  // Each region's curve: background + b1 (x - origin) plus the Gaussians height * exp(-(x -
  // centroid)^2 / (2 sigma^2)), over channels from to to.
  j.key("regions").begin_array();
  for (const PeakRegion& g : s.regions) {
    j.begin_object().key("from").value(g.from).key("to").value(g.to).key("origin").value(g.origin);
    j.key("background").begin_array().value(g.b0).value(g.b1).end_array();
    j.key("chi2").value(g.chi2);
    for (auto [key, list] : {std::pair{"centroids", &g.centroids}, std::pair{"sigmas", &g.sigmas},
                             std::pair{"heights", &g.heights}}) {
      j.key(key).begin_array();
      for (double x : *list) j.value(x);
      j.end_array();
    }
    j.end_object();
  }
  j.end_array().end_object();
  WebAnswer answer;
  answer.body = j.take();
  return answer;
}

}  // namespace daq
