// The two-parameter pictures: the contour's cells, levels and legend, the projection's
// geometry, the window keys and F8 between the contour and its rows.
#include <gtest/gtest.h>

#include "display/display_fixture.h"
#include "platform/keys.h"

namespace daq::test {
namespace {

// A 64 by 64 contour view on full scale 255, drawn cell by cell without the display loop. The
// setup must run first so that xy exists when the view is made, and the scale factors come last
// because they are computed from the view's settings. The length changes only the array: the view
// covers channels 0 to 4095 either way.
struct TwoParam : DisplayDaq {
  explicit TwoParam(int length = 4096) : DisplayDaq("define xy " + std::to_string(length) + " type 1\n") {
    run();
    graphics().set_graph_mode(kVgaMed);
    v = view_of(d, 0, 0, 4095);
    v.view_type = 1;
    v.mode = kModeContour;
    v.y_full_scale = 255;
    v.scale_steps = 0;
    compute_scale_factors(v);
  }
  void cell(int channel, uint16_t counts) { array("xy").data[channel] = counts; }
  PlotView v;
};

// 133 = 2 * 64 + 5. Cell (0, 0) has its corner at (129, 316), and cells are 6 pixels wide and 4
// high with y upwards, so this corner is at (129 + 30, 316 - 8) = (159, 308). The loops reach two
// pixels past each side to catch paint outside the cell.
TEST(Contour, CellFiveTwoIsChannel133AndCoversItsSixByFourPixels) {
  TwoParam t;
  t.v.dot_size = 3;
  t.cell(133, 255);
  ASSERT_TRUE(draw_contour_cell(t.d, t.v, 133));
  for (int y = 306; y <= 313; ++y)
    for (int x = 157; x <= 166; ++x)
      EXPECT_EQ(t.pixel(x, y) == colour::kWhite, x >= 159 && x <= 164 && y >= 308 && y <= 311) << x << "," << y;
}

// The linear level is trunc(16 * counts / full scale). The binary level is the number of bits in
// the count: 1 gives level 1, 3 gives level 2, and 40000 needs 16 bits, which is also shown as 15.
TEST(Contour, LevelsOfTheLinearAndBinaryScales) {
  const struct {
    bool binary;
    int16_t steps;
    uint16_t counts;
    int colour;  // -1: not painted
  } cases[] = {
      {false, 0, 100, colour::kBlue},  // trunc(1600 / 255) = 6
      {false, 0, 255, colour::kWhite},  // level 16 is shown as 15
      {false, 4, 15, -1},               // below 2^4: not painted
      {false, 4, 16, colour::kDarkGray},
      {true, 0, 1, colour::kDarkGray},
      {true, 0, 3, colour::kRed},
      {true, 0, 40000, colour::kWhite},
      {true, 0, 0, colour::kBlack},
  };
  for (const auto& c : cases) {
    TwoParam t;
    t.v.log_display = c.binary;
    t.v.scale_steps = c.steps;
    t.v.dot_size = 0;
    t.cell(0, c.counts);
    // No case expects green from a painted cell, so green left standing means the cell was
    // skipped, while a count of 0 on the binary scale is painted black.
    t.graphics().put_pixel(130, 317, colour::kGreen);  // (px + 1, py + 1) of cell (0, 0)
    draw_contour_cell(t.d, t.v, 0);
    EXPECT_EQ(t.pixel(130, 317), c.colour < 0 ? colour::kGreen : c.colour) << c.counts << " binary " << c.binary;
  }
}

TEST(Contour, TheLegendOfBothScales) {
  for (bool binary : {false, true}) {
    TwoParam t;
    t.v.log_display = binary;
    draw_2d_frame(t.d, t.v);
    // Palette numbers from the top bar down, 15 pixels apart. Linear labels run from 255 to 15,
    // multiplied before the division so that only the end result is truncated; binary ones halve
    // from 65536 to 2.
    const int colours[16] = {15, 11, 14, 10, 13, 7, 3, 9, 5, 1, 2, 12, 6, 4, 8, 0};
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(t.pixel(55, 97 + 15 * i), colours[i]) << i;
      const long label = binary ? 65536L >> i : 255L * (16 - i) / 16;
      EXPECT_TRUE(shows_text(t.graphics(), 70, 86 + 15 * i, std::to_string(label).c_str(), colour::kLightCyan))
          << i << " " << label;
    }
  }
}

TEST(Contour, AnActiveRequestLineEndsThePassBeforeTheNextCell) {
  TwoParam t;
  // These two flags together make up the active request. The cell function then returns false,
  // asks for a resume and saves the view, which the full scale of 255 in resume_state shows.
  t.d.interp.mask = false;
  t.d.interp.run_done = true;
  EXPECT_FALSE(draw_contour_cell(t.d, t.v, 5));
  EXPECT_TRUE(t.d.interp.plot_resume);
  EXPECT_EQ(t.d.display.resume_state.y_full_scale, 255u);
}

// The graphics position after each call is the end of the line just drawn. Row 63 starts at 221 =
// 32 + 3 * 63 and 131 = 320 - 3 * 63, three pixels right and up for each row back. The next cell
// is 6 pixels further right, and its 60000 counts, far over full scale, stop at y 48.
TEST(Projection, CellGeometryAndTheClampBelowTheHeader) {
  TwoParam t;
  t.v.mode = kModeProjection;
  draw_projection_cell(t.d, t.v, 63 * 64);  // cell (0, 63), no counts
  EXPECT_EQ(t.graphics().current_x(), 221);
  EXPECT_EQ(t.graphics().current_y(), 131);
  t.cell(63 * 64 + 1, 60000);
  draw_projection_cell(t.d, t.v, 63 * 64 + 1);
  EXPECT_EQ(t.graphics().current_x(), 227);
  EXPECT_EQ(t.graphics().current_y(), 48);
  t.v.perspective = true;
  draw_projection_cell(t.d, t.v, 0);
  EXPECT_EQ(t.graphics().current_x(), 224);
  EXPECT_EQ(t.graphics().current_y(), 320);
}

// A refused move still asks for a full redraw, so the edges themselves must be checked. The high
// edge reaching 12 after one widening key also shows that Left had not moved it from 11.
TEST(TwoParamKeys, WindowEdgesMoveOneCellAndStopAtOneColumn) {
  TwoParam t;
  t.v.window_x_low = 10;
  t.v.window_x_high = 11;
  EXPECT_EQ(plot_key(t.d, t.v, key::Left), Step::FullRedraw);
  EXPECT_EQ(t.v.window_x_low, 10);  // refused: one column left
  EXPECT_EQ(plot_key(t.d, t.v, 0x7400), Step::FullRedraw);  // Ctrl-Right widens
  EXPECT_EQ(t.v.window_x_high, 12);
  EXPECT_EQ(plot_key(t.d, t.v, key::Up), Step::FullRedraw);
  EXPECT_EQ(t.v.window_y_high, 63);
}

// Row 7 is channels 7 * 64 = 448 up to 512, and Up moves on by 64. The first F8 works for both
// lengths; on the way back the longer array gets the unknown-key message with F8's code, 4200 in
// hexadecimal, and stays in the row.
TEST(TwoParamKeys, F8GoesToTheCursorRowAndBackOnlyFor4096Channels) {
  for (int length : {4096, 8192}) {
    TwoParam t(length);
    t.v.cursor_cell_y = 7;
    EXPECT_EQ(plot_key(t.d, t.v, key::F(8)), Step::FullRedraw);
    EXPECT_EQ(t.v.mode, kModeRow);
    EXPECT_EQ(t.v.start_channel, 448.0f);
    EXPECT_EQ(t.v.stop_channel, 512.0f);
    EXPECT_EQ(plot_key(t.d, t.v, key::Up), Step::FullRedraw);  // the next row
    EXPECT_EQ(t.v.start_channel, 512.0f);
    // Queued before the second F8 because the message waits inside plot_key; only the 8192-channel
    // case needs it.
    t.keys({0x3920});  // the key the unknown-key message waits for
    EXPECT_EQ(plot_key(t.d, t.v, key::F(8)), Step::FullRedraw);
    EXPECT_EQ(t.v.mode, length == 4096 ? kModeContour : kModeRow) << length;
    EXPECT_EQ(t.output().find("key was 4200") != std::string::npos, length != 4096) << length;
  }
}

TEST(TwoParamDisplay, ContourAndProjectionOfARealArray) {
  DisplayDaq t("define xy 4096 type 1\n");
  t.run();
  for (int y = 20; y < 30; ++y)
    for (int x = 30; x < 40; ++x) t.array("xy").data[64 * y + x] = 200;
  // The key has to be waiting before the command starts, since the display runs to its end inside
  // the call below.
  t.keys({key::F(6)});  // the projection, from the first channel on
  // The command function is called directly, so the text holds only what follows the word plot.
  t.d.platform.console.open_text("xy loop 3\n");
  EXPECT_EQ(t.d.interp.commands.find("plot")->second->fn(t.d), 0);
  EXPECT_EQ(t.d.display.cycles, 2u);
  int white = 0;
  // Starts at y 48, the highest row a projection line can reach, which keeps white header text out
  // of the count.
  for (int y = 48; y < 349; ++y)
    for (int x = 0; x < 640; ++x) white += t.pixel(x, y) == colour::kWhite;
  EXPECT_GT(white, 100);
}

}  // namespace
}  // namespace daq::test
