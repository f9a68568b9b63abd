// The display's P key: the peaks of the channels shown found and marked with a line at each
// centroid and its number above it, drawn again after every pass until the next full redraw.
#include <gtest/gtest.h>

#include <algorithm>

#include "display/display_fixture.h"
#include "peaks/spectra.h"
#include "platform/keys.h"

namespace daq::test {
namespace {

constexpr int kP = 0x1950;

int run_plot(DisplayDaq& t, const std::string& operands) {
  t.d.platform.console.open_text(operands + "\n");
  return t.d.interp.commands.find("plot")->second->fn(t.d);
}

// x: 1024 channels with lines at 300 and 700 on 10 counts a channel.
void two_lines(DisplayDaq& t) {
  t.run("define x 1024\n");
  const auto y = spectrum(3, 1024, {{300, 6, 5000}, {700, 6, 5000}}, 10);
  std::copy(y.begin(), y.end(), t.array("x").data);
}

// The column of a mark, from below the number to the bottom of the plot, is all mark.
bool marked_column(DisplayDaq& t, int x) {
  for (int y = 62; y <= 348; ++y)
    if (t.pixel(x, y) != colour::kLightRed) return false;
  return true;
}

int column_of(float centroid, float first, float last) { return static_cast<int>((centroid - first) * (639.0f / (last - first))); }

TEST(PeakMarks, PMarksEachPeakWithItsNumber) {
  DisplayDaq t;
  two_lines(t);
  t.keys({kP});
  run_plot(t, "x loop 4");  // three cycles: the marks stay through the passes after the key
  const int x1 = column_of(300, 0, 1023), x2 = column_of(700, 0, 1023);
  // The centroids are within a channel (0.6 pixel) of the truth.
  const int found1 = t.pixel(x1, 200) == colour::kLightRed ? x1 : x1 + 1;
  const int found2 = t.pixel(x2, 200) == colour::kLightRed ? x2 : x2 + 1;
  EXPECT_TRUE(marked_column(t, found1));
  EXPECT_TRUE(marked_column(t, found2));
  EXPECT_TRUE(shows_text(t.graphics(), found1 - 3, 52, "1", colour::kLightRed));
  EXPECT_TRUE(shows_text(t.graphics(), found2 - 3, 52, "2", colour::kLightRed));
  // Nothing else is marked.
  int red_columns = 0;
  for (int x = 0; x < 640; ++x) red_columns += t.pixel(x, 300) == colour::kLightRed;
  EXPECT_EQ(red_columns, 2);
}

TEST(PeakMarks, OnlyTheChannelsShownAreSearched) {
  DisplayDaq t;
  two_lines(t);
  t.keys({kP});
  run_plot(t, "x start 600 stop 800 loop 2");
  int red_columns = 0, at = -1;
  for (int x = 0; x < 640; ++x)
    if (t.pixel(x, 300) == colour::kLightRed) ++red_columns, at = x;
  EXPECT_EQ(red_columns, 1);
  EXPECT_NEAR(at, column_of(700, 600, 800), 4);
  EXPECT_TRUE(shows_text(t.graphics(), at - 3, 52, "1", colour::kLightRed));
}

TEST(PeakMarks, AFullRedrawClearsThem) {
  DisplayDaq t;
  two_lines(t);
  t.keys({kP, 0x2267});  // P, then g (grid off): a full redraw
  run_plot(t, "x loop 3");
  for (int x = 0; x < 640; ++x) ASSERT_NE(t.pixel(x, 300), colour::kLightRed) << x;
}

// A row of a two-parameter array (mode 1) is searched over its own 64 cells.
TEST(PeakMarks, ARowOfATwoParameterArray) {
  DisplayDaq t;
  t.run("define xy 4096 type 1\n");
  const auto row = spectrum(4, 64, {{30, 2.5, 3000}}, 5);
  std::copy(row.begin(), row.end(), t.array("xy").data + 64 * 10);
  PlotView v = view_of(t.d, find_array(t.d.store, "xy"), 640, 704);
  v.mode = kModeRow;
  t.d.platform.video.init_graph();
  t.graphics().set_graph_mode(kVgaMed);
  EXPECT_EQ(plot_key(t.d, v, kP), Step::Continue);
  ASSERT_EQ(v.peak_marks, 1);
  EXPECT_NEAR(v.peak_centroid[0], 640 + 30, 1);
}

TEST(PeakMarks, NoMarksWithoutPeaksOrOutsideTheSpectrumModes) {
  DisplayDaq t;
  t.run("define flat 1024 clear 10\n");
  t.keys({kP});
  run_plot(t, "flat loop 2");
  for (int x = 0; x < 640; ++x) ASSERT_NE(t.pixel(x, 300), colour::kLightRed) << x;
  // In the contour of a two-parameter array P is not a key of the display.
  t.run("define xy 4096 type 1\n");
  PlotView v = view_of(t.d, find_array(t.d.store, "xy"), 0, 4095);
  v.mode = kModeContour;
  t.keys({key::Esc});  // the key the unknown-key message waits for
  EXPECT_EQ(plot_key(t.d, v, kP), Step::FullRedraw);
  EXPECT_NE(t.output().find("key was 1950"), std::string::npos);
}

}  // namespace
}  // namespace daq::test
