// Calibration inside the display: points at the cursor channel, the least-squares line, a new
// start, and the points a later display continues from; the table's end and a fit with no
// slope refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "display/display_fixture.h"

namespace daq::test {
namespace {

// Drives the calibration functions directly on a view of a 1024-channel array, without the
// display's own loop. Points gather in the display's tables, which are filled from index 1, while
// the view counts them. A fit turns them into the slope, intercept and ndat of the array, and
// refresh_cursor_values uses these to show a value at the cursor. Typed answers and keys must be
// queued before the call that reads them.
struct Calibrating : DisplayDaq {
  Calibrating() : DisplayDaq("define x 1024\n") {
    run();
    graphics().set_graph_mode(kVgaMed);
    v = view_of(d, 0, 0, 1023);
  }
  // Alt-C at a channel, answering the value prompt.
  void point(int channel, const char* value) {
    v.cursor_channel = static_cast<int16_t>(channel);
    d.platform.console.open_text(std::string(value) + "\n");
    EXPECT_EQ(add_cal_point(d, v), Step::FullRedraw);
  }
  void fit() {
    keys({0x1C0D});  // the key "Press enter" waits for
    EXPECT_EQ(fit_calibration(d, v), Step::FullRedraw);
  }
  ArrayDescriptor& x() { return array("x"); }
  PlotView v;
};

TEST(Calibration, TwoPointsGiveTheLineThroughBoth) {
  Calibrating t;
  t.point(100, "1000");
  t.point(200, "2000");
  t.fit();
  EXPECT_FLOAT_EQ(t.x().cal_slope, 10.0f);
  EXPECT_FLOAT_EQ(t.x().cal_intercept, 0.0f);
  EXPECT_EQ(t.x().ndat, 2);
  // cursor_x is in pixels. The small addition keeps rounding from putting the cursor on channel
  // 149.
  t.v.cursor_x = 150 * t.v.x_factor + 0.01f;  // the cursor on channel 150
  refresh_cursor_values(t.d, t.v);
  EXPECT_EQ(t.v.cursor_channel, 150);
  EXPECT_FLOAT_EQ(t.v.cursor_value, 1500.0f);
  EXPECT_TRUE(shows_text(t.graphics(), 330, 95, "1500", colour::kWhite));
  EXPECT_NE(t.output().find("Type a New Value for  this Channel   200\n Value = "), std::string::npos);
}

TEST(Calibration, ThreePointsByLeastSquares) {
  Calibrating t;
  t.point(100, "1000");
  t.point(200, "2100");
  t.point(300, "2900");
  t.fit();
  // The mean point is (200, 2000). The products of the deviations sum to 190000 and the squared
  // channel deviations to 20000, so the slope is 9.5 and the intercept 2000 - 9.5 * 200 = 100.
  EXPECT_FLOAT_EQ(t.x().cal_slope, 9.5f);
  EXPECT_FLOAT_EQ(t.x().cal_intercept, 100.0f);
  EXPECT_NE(t.output().find("\nPeak      Channel         Value\n\n   1      100.000000       1000.000000\n"),
            std::string::npos);
  EXPECT_NE(t.output().find(" Fit Parameters for Linear Least Square Fit  \nSlope = 9.500000\n Intercept = 100.000000\n"),
            std::string::npos);
}

// Channels close together fit in double precision: the exact line is slope 1.
TEST(Calibration, CloseChannelsFitTheirLine) {
  Calibrating t;
  t.x().cal_slope = 2;
  for (int c : {4000, 4001, 4002}) t.point(c, std::to_string(c + 100).c_str());
  t.fit();
  EXPECT_FLOAT_EQ(t.x().cal_slope, 1.0f);
  EXPECT_FLOAT_EQ(t.x().cal_intercept, 100.0f);
  EXPECT_NE(t.output().find("Slope = 1.000000\n Intercept = 100.000000\n"), std::string::npos) << t.output();
}

// A line that is not finite, or that gives no finite whole value on the array's channels, is
// answered as points on one channel are: the calibration is unchanged, and nothing infinite
// is shown or stored.
TEST(Calibration, AFitWithNoFiniteLineLeavesTheCalibration) {
  struct Case {
    std::vector<std::pair<int, const char*>> points;
  } cases[] = {
      {{{100, "3e38"}, {200, "-3e38"}}},
      {{{1, "0"}, {2, "1e30"}}},  // finite, but 1e30 a channel: no whole number for the cursor
  };
  for (const Case& c : cases) {
    Calibrating t;
    t.x().cal_slope = 2;
    t.x().cal_intercept = 7;
    t.x().ndat = 0;
    for (auto [channel, value] : c.points) t.point(channel, value);
    t.fit();
    EXPECT_EQ(t.x().cal_slope, 2.0f) << c.points[0].second;
    EXPECT_EQ(t.x().cal_intercept, 7.0f);
    EXPECT_EQ(t.x().ndat, 0);
    EXPECT_NE(t.output().find("the calibration is unchanged."), std::string::npos);
    EXPECT_EQ(t.output().find("Slope ="), std::string::npos) << t.output();
  }
}

TEST(Calibration, AnInfiniteValueIsNoValue) {
  for (const char* value : {"inf", "nan", "1e39"}) {
    Calibrating t;
    t.point(100, "25");
    t.point(200, value);
    EXPECT_TRUE(std::isfinite(t.d.display.cal_value[2])) << value;
  }
}

TEST(Calibration, ANewFitStartsAgainAtPointOneAndShowsNoValue) {
  Calibrating t;
  t.point(100, "1000");
  t.point(200, "2000");
  t.fit();
  EXPECT_EQ(forget_calibration(t.d, t.v), Step::FullRedraw);
  EXPECT_EQ(t.x().ndat, 0);
  // The prompt for point 2 listed point 1, so that output is dropped before looking for a listing.
  t.d.platform.console.clear_captured();
  t.point(300, "5");
  EXPECT_EQ(t.v.cal_points, 1);
  EXPECT_EQ(t.output().find("  1   "), std::string::npos) << "no earlier point is listed";
  refresh_cursor_values(t.d, t.v);
  // One point has been entered but not fitted, so ndat is still 0 and the cursor has no calibrated
  // value.
  EXPECT_FALSE(t.v.value_shown);
}

TEST(Calibration, ALaterDisplayContinuesAfterTheFittedPoints) {
  Calibrating t;
  t.point(100, "1000");
  t.point(200, "2100");
  t.point(300, "2900");
  t.fit();
  // The new view has taken no points itself; numbering goes on from the array's ndat of 3, and the
  // earlier points are still in the display's tables.
  t.v = view_of(t.d, 0, 0, 1023);  // a second display of the array
  t.d.platform.console.clear_captured();
  t.point(400, "4000");
  EXPECT_EQ(t.v.cal_points, 4);
  EXPECT_NE(t.output().find("  3   300.000000     2900.000000     \n"), std::string::npos) << t.output();
  EXPECT_EQ(t.d.display.cal_channel[4], 400.0f);
}

TEST(Calibration, TheTwentiethPointIsRefusedAndChangesNothing) {
  Calibrating t;
  for (int k = 1; k <= 19; ++k) t.point(10 * k, "1");
  t.d.platform.console.clear_captured();
  t.keys({0x1C0D});
  // A channel unlike any stored one, so an overwritten last entry would show; entry 19 must still
  // hold 10 * 19 = 190.
  t.v.cursor_channel = 999;
  t.d.platform.console.open_text("7\n");
  EXPECT_EQ(add_cal_point(t.d, t.v), Step::FullRedraw);
  EXPECT_EQ(t.v.cal_points, 19);
  EXPECT_NE(t.output().find("The calibration table is full"), std::string::npos);
  EXPECT_EQ(t.d.display.cal_channel[19], 190.0f);
}

TEST(Calibration, AFitOfPointsOnOneChannelIsRefused) {
  Calibrating t;
  // A recognisable earlier calibration, to prove that the refused fit leaves it alone. With both
  // points on channel 100 the channels have no spread, and the slope would be a division by zero.
  t.x().cal_slope = 2.5f;
  t.x().cal_intercept = 10.0f;
  t.x().ndat = 0;
  t.point(100, "1000");
  t.point(100, "2000");
  t.fit();
  EXPECT_NE(t.output().find("no line can be fitted"), std::string::npos);
  EXPECT_FLOAT_EQ(t.x().cal_slope, 2.5f);
  EXPECT_EQ(t.x().ndat, 0);
}

TEST(Calibration, AValueThatIsNoNumberLeavesThePointsValue) {
  Calibrating t;
  // Slot 1 is the one the first point takes. The point is still counted, with its channel, but
  // keeps the 42 already there.
  t.d.display.cal_value[1] = 42;
  t.point(100, "abc");
  EXPECT_EQ(t.v.cal_points, 1);
  EXPECT_EQ(t.d.display.cal_value[1], 42.0f);
}

TEST(Calibration, TheCursorShowsTheCalibratedValue) {
  Calibrating t;
  // Set by hand in place of a fit, since no value is shown while ndat is 0. Channel 100 then gives
  // 2.5 * 100 + 10 = 260.
  t.x().ndat = 2;
  t.x().cal_slope = 2.5f;
  t.x().cal_intercept = 10.0f;
  t.v.cursor_x = 100 * t.v.x_factor + 0.01f;
  refresh_cursor_values(t.d, t.v);
  EXPECT_FLOAT_EQ(t.v.cursor_value, 260.0f);
}

}  // namespace
}  // namespace daq::test
