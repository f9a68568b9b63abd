// /api/arrays/NAME/peaks: the peaks command's table as JSON with each region's curve, and its
// refusals, answered from the tables as the poll answers them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "peaks/spectra.h"
#include "support/test_daq.h"
#include "web/web_api.h"

namespace daq::test {
namespace {

struct PeaksWeb : TestDaq {
  PeaksWeb() {
    run("define det 2048\ndefine xy 4096 type 1\ndefine text 10 type 8\n");
    const auto y = spectrum(7, 2048, {{820, 12, 5000}, {860, 12, 3000}, {1400, 8, 3000}}, 10);
    std::copy(y.begin(), y.end(), array("det").data);
  }
  ArrayDescriptor& array(const char* name) { return d.store.array_table[find_array(d.store, name)]; }
  WebAnswer get(const std::string& path, std::vector<std::pair<std::string, std::string>> params = {}) {
    return answer_request(d, tracker, WebRequest{path, std::move(params), ""});
  }
  ChangeTracker tracker;
};

TEST(WebPeaks, TableAndCurvesOfEachRegion) {
  PeaksWeb t;
  const WebAnswer a = t.get("/api/arrays/det/peaks");
  ASSERT_EQ(a.status, 200) << a.body;
  const nlohmann::json j = nlohmann::json::parse(a.body);
  EXPECT_EQ(j.at("name"), "det");
  EXPECT_EQ(j.at("start"), 0);
  EXPECT_EQ(j.at("stop"), 2047);
  ASSERT_EQ(j.at("peaks").size(), 3u);
  EXPECT_FALSE(j.contains("calibration"));
  EXPECT_FALSE(j.at("peaks")[0].contains("energy"));
  const double truth[] = {820, 860, 1400};
  for (int k = 0; k < 3; ++k) {
    const auto& p = j.at("peaks")[k];
    EXPECT_EQ(p.at("number"), k + 1);
    EXPECT_NEAR(p.at("centroid").get<double>(), truth[k], 3 * p.at("dcentroid").get<double>());
    for (const char* f : {"dcentroid", "fwhm", "dfwhm", "area", "darea", "height", "chi2"}) EXPECT_GT(p.at(f).get<double>(), 0) << f;
  }
  // The doublet is one region, the line at 1400 another; each region's curve at a peak's
  // centroid is its height over the background (plus the neighbour's tail).
  ASSERT_EQ(j.at("regions").size(), 2u);
  EXPECT_EQ(j.at("peaks")[0].at("region"), j.at("peaks")[1].at("region"));
  EXPECT_NE(j.at("peaks")[0].at("region"), j.at("peaks")[2].at("region"));
  const auto& r = j.at("regions")[j.at("peaks")[2].at("region").get<int>()];
  ASSERT_EQ(r.at("centroids").size(), 1u);
  EXPECT_LE(r.at("from").get<int>(), 1400);
  EXPECT_GE(r.at("to").get<int>(), 1400);
  EXPECT_EQ(r.at("background").size(), 2u);
  EXPECT_DOUBLE_EQ(r.at("heights")[0].get<double>(), j.at("peaks")[2].at("height").get<double>());
  EXPECT_NEAR(2.3548200450309493 * r.at("sigmas")[0].get<double>(), j.at("peaks")[2].at("fwhm").get<double>(), 1e-9);
}

TEST(WebPeaks, RangeOptionsAndEnergies) {
  PeaksWeb t;
  ArrayDescriptor& a = t.array("det");
  a.cal_slope = 2;
  a.cal_intercept = 1;
  a.ndat = 2;
  const nlohmann::json j =
      nlohmann::json::parse(t.get("/api/arrays/det/peaks", {{"start", "1000"}, {"stop", "2047"}, {"sigma", "8"}, {"threshold", "6"}}).body);
  EXPECT_EQ(j.at("start"), 1000);
  EXPECT_EQ(j.at("sigma"), 8.0);
  EXPECT_EQ(j.at("threshold"), 6.0);
  EXPECT_EQ(j.at("calibration").at("points"), 2);
  ASSERT_EQ(j.at("peaks").size(), 1u);
  const auto& p = j.at("peaks")[0];
  EXPECT_NEAR(p.at("energy").get<double>(), 2 * p.at("centroid").get<double>() + 1, 1e-3);
  EXPECT_NEAR(p.at("denergy").get<double>(), 2 * p.at("dcentroid").get<double>(), 1e-9);
  // Nothing in the range: an empty table, not an error.
  const nlohmann::json none = nlohmann::json::parse(t.get("/api/arrays/det/peaks", {{"stop", "300"}}).body);
  EXPECT_TRUE(none.at("peaks").empty());
  EXPECT_TRUE(none.at("regions").empty());
}

// The poll copies the channels; the search runs from the copy off the foreground, so counts
// that come in meanwhile do not change the answer, and no poll is held up by it.
TEST(WebPeaks, MadeFromACopyOffThePoll) {
  PeaksWeb t;
  AnswerJob job(WebRequest{"/api/arrays/det/peaks", {}, ""});
  job.step(t.d, t.tracker, AnswerJob::Clock::now());
  ArrayDescriptor& a = t.array("det");
  std::fill(a.data, a.data + a.length, 0);
  while (!job.done()) job.step(t.d, t.tracker, AnswerJob::Clock::now());
  const WebAnswer answer = job.take();
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(nlohmann::json::parse(answer.body).at("peaks").size(), 3u);
}

TEST(WebPeaks, Refusals) {
  PeaksWeb t;
  const struct {
    const char* path;
    std::vector<std::pair<std::string, std::string>> params;
    int status;
    const char* error;
  } cases[] = {
      {"/api/arrays/nothing/peaks", {}, 404, "no array named 'nothing'"},
      {"/api/arrays/xy/peaks", {}, 400, "xy is not a one-parameter spectrum"},
      {"/api/arrays/text/peaks", {}, 400, "text is not a one-parameter spectrum"},
      {"/api/arrays/det/peaks", {{"start", "-1"}}, 400, "start must be a channel from 0 to 2047"},
      {"/api/arrays/det/peaks", {{"stop", "2048"}}, 400, "stop must be a channel from 0 to 2047"},
      {"/api/arrays/det/peaks", {{"start", "9"}, {"stop", "8"}}, 400, "start must not be above stop"},
      {"/api/arrays/det/peaks", {{"sigma", "0.1"}}, 400, "sigma must be a width"},
      {"/api/arrays/det/peaks", {{"sigma", "nan"}}, 400, "sigma must be a width"},
      {"/api/arrays/det/peaks", {{"sigma", "1e999"}}, 400, "sigma must be a width"},
      {"/api/arrays/det/peaks", {{"threshold", "-2"}}, 400, "threshold must be above 0"},
      {"/api/arrays/det/peaks", {{"threshold", "5x"}}, 400, "threshold must be above 0"},
  };
  for (const auto& c : cases) {
    const WebAnswer a = t.get(c.path, c.params);
    EXPECT_EQ(a.status, c.status) << c.path;
    EXPECT_NE(nlohmann::json::parse(a.body).at("error").get<std::string>().find(c.error), std::string::npos) << a.body;
  }
}

}  // namespace
}  // namespace daq::test
