// Channels to pixels: full scales, the linear and logarithmic mapping, the clip below the
// header, the overlay, the header and frame, the gate-set markers.
#include <gtest/gtest.h>

#include "display/display_fixture.h"

namespace daq::test {
namespace {

TEST(SpectrumScale, InitialFullScaleIsTheSmallestPowerOfTwoLessOneAboveTheLargestCount) {
  const struct {
    uint16_t largest;
    uint32_t full_scale;
    int16_t steps;
  } cases[] = {{0, 15, 0}, {15, 15, 0}, {16, 31, 1}, {31, 31, 1}, {32, 63, 2}, {40000, 65535, 12}, {65535, 65535, 12}};
  for (const auto& c : cases) {
    DisplayDaq t("define x 1024\n");
    t.run();
    t.array("x").data[700] = c.largest;
    PlotView v = view_of(t.d, 0, 0, 1023);
    fit_initial_scale(t.d, v);
    EXPECT_EQ(v.y_full_scale, c.full_scale) << c.largest;
    EXPECT_EQ(v.scale_steps, c.steps) << c.largest;
  }
}

TEST(SpectrumScale, KeypadScaleStopsAtItsEnds) {
  PlotView v;
  v.y_full_scale = 65535;
  v.scale_steps = 12;
  scale_up(v);
  EXPECT_EQ(v.y_full_scale, 65535u);
  EXPECT_EQ(v.scale_steps, 12);
  EXPECT_FALSE(v.autoscale);
  v.y_full_scale = 15;
  v.scale_steps = 0;
  scale_down(v);
  EXPECT_EQ(v.y_full_scale, 15u);
  EXPECT_EQ(v.scale_steps, 0);
  v.y_full_scale = 255;
  scale_down(v);
  EXPECT_EQ(v.y_full_scale, 127u);
}

TEST(SpectrumPixels, LinearLogarithmicAndTheClipBelowTheHeader) {
  DisplayDaq t("define x 1024\n");
  t.run();
  PlotView v = view_of(t.d, 0, 0, 1023);
  v.y_full_scale = 512;
  v.log_display = true;
  compute_scale_factors(v);
  EXPECT_EQ(pixel_y(v, 10), 287);
  EXPECT_EQ(pixel_y(v, 0), 348);
  EXPECT_EQ(pixel_y(v, 1), 348);
  EXPECT_GE(pixel_y(v, 65535), 41);  // the largest count stays inside the region
  v.log_display = false;
  v.y_full_scale = 15;
  compute_scale_factors(v);
  EXPECT_EQ(pixel_y(v, 65535), 41);
  EXPECT_EQ(pixel_y(v, 0), 348);
  EXPECT_EQ(pixel_y(v, 15), 41);  // full scale is at y 40, drawn on the region's top line
}

TEST(SpectrumPixels, TheDrawingPassRowIsTheScreenFormulaForEveryCountAndScale) {
  for (uint32_t scale = 15; scale <= 65535; scale = 2 * scale + 1) {
    const float y_factor = (349.0f - 40.0f) / static_cast<float>(scale);
    for (uint32_t c = 0; c <= 65535; ++c)
      ASSERT_EQ(spectrum_y_linear(static_cast<uint16_t>(c), y_factor), spectrum_y(static_cast<uint16_t>(c), y_factor, false))
          << scale << " " << c;
  }
}

TEST(SpectrumPixels, TenChannelsSpanTheWidth) {
  DisplayDaq t("define x 1024\n");
  t.run();
  PlotView v = view_of(t.d, 0, 0, 9);
  EXPECT_FLOAT_EQ(v.x_factor, 71.0f);
  EXPECT_EQ(pixel_x(v, 0), 0);
  EXPECT_EQ(pixel_x(v, 9), 639);
}

TEST(SpectrumDraw, DotsAreErasedWhereTheChannelWasDrawnBefore) {
  DisplayDaq t("define x 1024\n");
  t.run();
  t.graphics().set_graph_mode(kVgaMed);
  PlotView v = view_of(t.d, 0, 0, 1023);
  t.array("x").data[500] = 10;
  draw_channel(t.d, v, 500);
  const int x = pixel_x(v, 500);
  EXPECT_EQ(t.pixel(x, pixel_y(v, 10)), colour::kWhite);
  t.array("x").data[500] = 3;
  draw_channel(t.d, v, 500);
  EXPECT_EQ(t.pixel(x, pixel_y(v, 10)), colour::kBlack);
  EXPECT_EQ(t.pixel(x, pixel_y(v, 3)), colour::kWhite);
  EXPECT_EQ(v.sum, 13u);
}

// What a real display leaves on the screen after one cycle.
struct DrawnDisplay : DisplayDaq {
  explicit DrawnDisplay(const std::string& setup) : DisplayDaq(setup) { run(); }
};

TEST(SpectrumDraw, OverlayShorterThanTheViewIsDrawnOnlyOverItsOwnChannels) {
  DrawnDisplay t("define x 1024\ndefine o 100 clear 5\nplot x overlay o exec\n");
  // Full scale 15: five counts sit at 349 - 5 * 309 / 15 - 1.
  const int y = static_cast<int>(349.0 - 5 * (309.0f / 15) - 1.0);
  const int last_x = static_cast<int>(99 * (639.0f / 1023));
  for (int x = 0; x <= last_x; ++x) EXPECT_EQ(t.pixel(x, y), colour::kLightGreen) << x;
  for (int x = last_x + 1; x < 639; ++x) EXPECT_NE(t.pixel(x, y), colour::kLightGreen) << x;
}

int count_colour(DisplayDaq& t, int x0, int y0, int x1, int y1, int c) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) n += t.pixel(x, y) == c;
  return n;
}

TEST(SpectrumDraw, HeaderFrameAndModeTextAtTheirPlacesAndColours) {
  DrawnDisplay t("define spec 1024\n&poke spec 100 40\nplot spec exec\n");
  EXPECT_TRUE(t.graphics().graphics_shown());
  for (auto [x, y] : {std::pair{0, 200}, {639, 200}, {300, 0}, {300, 349}, {300, 40}, {300, 38}})
    EXPECT_EQ(t.pixel(x, y), colour::kLightCyan) << x << "," << y;
  const struct {
    int x0, y0, x1, c;
  } texts[] = {
      {25, 10, 88, colour::kLightGray},    // "START = "
      {90, 10, 97, colour::kWhite},        // 0
      {130, 20, 200, colour::kLightGray},  // "EVENT  = "
      {200, 10, 223, colour::kWhite},      // 63: the scale of a largest count of 40
      {295, 10, 310, colour::kWhite},      // the sum, 40
      {295, 20, 358, colour::kWhite},      // "Plot 6.2"
      {500, 10, 611, colour::kYellow},     // "Mode = STOPPED"
      {548, 20, 579, colour::kWhite},      // the name
  };
  for (const auto& tx : texts) EXPECT_GT(count_colour(t, tx.x0, tx.y0, tx.x1, tx.y0 + 7, tx.c), 4) << tx.x0;
  // Full scale 63 and the count of 40 in channel 100.
  const int x = static_cast<int>(100 * (639.0f / 1023));
  EXPECT_EQ(t.pixel(x, static_cast<int>(349.0 - static_cast<float>(40 * (309.0f / 63)) - 1.0)), colour::kWhite);
  EXPECT_EQ(t.pixel(x, 348), colour::kBlack);  // channel 100's own dot is not at the base line
}

TEST(SpectrumDraw, DottedGridAtFixedColumnsAndTenthsOfTheRegion) {
  DrawnDisplay t("define spec 1024\nplot spec exec\n");
  // The 0x1111 pattern lights one pixel in four along each line, its first bit the line's first.
  for (int y = 41; y < 70; ++y) EXPECT_EQ(t.pixel(63, y) == colour::kLightGray, (y - 41) % 4 == 3) << y;
  const int row = static_cast<int>(5 * 309.0 / 10.0 + 40.0);
  EXPECT_GT(count_colour(t, 1, row, 638, row, colour::kLightGray), 140);
  EXPECT_EQ(t.pixel(2, row + 1), colour::kBlack);
}

TEST(SpectrumDraw, GateSetMarkersWhileRgate149MarksGateSets) {
  for (int flag : {999, 0}) {
    DisplayDaq t("define x 1024\nvector 7 x\n");
    t.run();
    Routing& r = t.d.routing;
    r.rgate_table[149].dv = static_cast<uint16_t>(flag);
    r.gate_vector_mark[7] = 1;
    r.rgate_table[7].lld = 2;  // two rgates in the set ...
    r.rgate_table[7].dv = 20;  // ... from rgate 20
    r.rgate_table[20] = {100, 200, 0, 0, 0, 20};
    r.rgate_table[21] = {400, 500, 0, 0, 0, 21};
    t.graphics().set_graph_mode(kVgaMed);
    PlotView v = view_of(t.d, 0, 0, 1023);
    v.gate_vector = 7;
    v.marker_x = 10;  // the marker moved: the markers are drawn with it
    update_marker(t.d, v);
    for (int channel : {100, 200, 400, 500}) {
      const int x = static_cast<int>(channel * 639.0 / 1023);
      EXPECT_EQ(t.pixel(x, 300) == colour::kWhite, flag == 999) << channel;
      EXPECT_EQ(t.pixel(x, 349) == colour::kWhite, flag == 999) << "clipped, not ended " << channel;
    }
  }
}

}  // namespace
}  // namespace daq::test
