// The framebuffer graphics adapter: lines, patterns, clipping, bars, flood fill, text, pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "platform/font8x8.h"
#include "platform/graphics.h"
#include "platform/text_mirror.h"

namespace daq {
namespace {

using Pixels = std::set<std::pair<int, int>>;
using colour::kBlack, colour::kBlue, colour::kLightMagenta, colour::kMagenta, colour::kWhite, colour::kYellow;

class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override { g.set_graph_mode(kVgaMed); }

  // The pixels of the active page in colour c.
  Pixels lit(int c) const {
    Pixels p;
    for (int y = 0; y < g.height(); ++y)
      for (int x = 0; x < Graphics::kWidth; ++x)
        if (g.get_pixel(x, y) == c) p.insert({x, y});
    return p;
  }
  std::vector<uint8_t> page() const {
    const uint8_t* p = g.page_pixels(g.active_page());
    return {p, p + Graphics::kWidth * g.height()};
  }

  std::unique_ptr<Graphics> owner = std::make_unique<Graphics>();
  Graphics& g = *owner;
};

// The pixels of a line walked unclipped, one step at a time, with the adapter's rounding
// (along the longer axis from its lower end, halves rounded away from that end) and the
// pattern counted from the first point given; only those on a w x h page are kept.
Pixels reference_line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint16_t pattern, int w, int h) {
  const int64_t dx = std::llabs(x2 - x1), dy = std::llabs(y2 - y1);
  const bool x_major = dx >= dy;
  const int64_t n = std::max(dx, dy), d = std::min(dx, dy);
  const bool reversed = x_major ? x2 < x1 : y2 < y1;
  const int64_t sx = reversed ? x2 : x1, sy = reversed ? y2 : y1, ex = reversed ? x1 : x2, ey = reversed ? y1 : y2;
  Pixels p;
  for (int64_t k = 0; k <= n; ++k) {
    const int64_t q = n == 0 ? 0 : (2 * k * d + n) / (2 * n);
    const int64_t x = x_major ? sx + k : sx + (ex < sx ? -q : q);
    const int64_t y = x_major ? sy + (ey < sy ? -q : q) : sy + k;
    const int64_t index = reversed ? n - k : k;
    if ((pattern >> (15 - index % 16) & 1) && x >= 0 && x < w && y >= 0 && y < h) p.insert({int(x), int(y)});
  }
  return p;
}

struct LineCase {
  int x1, y1, x2, y2;
  Pixels expected;
};

TEST_F(GraphicsTest, LinesCoverTheSamePixelsBothWays) {
  const LineCase cases[] = {
      {2, 3, 6, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},
      {4, 1, 4, 4, {{4, 1}, {4, 2}, {4, 3}, {4, 4}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {0, 3, 3, 0, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
      {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},        // shallow, halves rounded away
      {0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},  // steep
      {10, 20, 13, 10, {{13, 10}, {13, 11}, {12, 12}, {12, 13}, {12, 14}, {11, 15}, {11, 16},
                        {11, 17}, {11, 18}, {10, 19}, {10, 20}}},  // y 15 is a half, taken away from y 10
      {7, 7, 7, 7, {{7, 7}}},
  };
  for (const auto& c : cases) {
    for (bool reverse : {false, true}) {
      g.clear_device();
      if (reverse) g.line(c.x2, c.y2, c.x1, c.y1);
      else g.line(c.x1, c.y1, c.x2, c.y2);
      EXPECT_EQ(lit(kWhite), c.expected) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << (reverse ? " reversed" : "");
    }
  }
}

TEST_F(GraphicsTest, LineToDrawsFromTheCurrentPositionAndMovesIt) {
  g.move_to(5, 5);
  g.line_to(8, 5);
  g.line_to(8, 7);
  EXPECT_EQ(lit(kWhite), (Pixels{{5, 5}, {6, 5}, {7, 5}, {8, 5}, {8, 6}, {8, 7}}));
  EXPECT_EQ(g.current_x(), 8);
  EXPECT_EQ(g.current_y(), 7);
  g.line(0, 0, 1, 1);  // line leaves the position alone
  EXPECT_EQ(g.current_x(), 8);
}

TEST_F(GraphicsTest, VerticalLinesBeyondThePageAreClipped) {
  g.line(100, 41, 100, 2000);
  g.line(200, 478, 200, 41);
  Pixels expected;
  for (int y = 41; y < 350; ++y) expected.insert({100, y}), expected.insert({200, y});
  EXPECT_EQ(lit(kWhite), expected);
}

TEST_F(GraphicsTest, FarOutsideCoordinatesAreClippedExactly) {
  g.line(INT_MIN, 100, INT_MAX, 100);
  g.line(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  g.line(INT_MAX, INT_MIN, INT_MAX, INT_MAX);  // entirely off the page
  g.line(INT_MIN, INT_MAX, INT_MAX, INT_MIN);  // the anti-diagonal misses the page
  g.line(-1000000, 2000000, -5, 5);
  Pixels expected;
  for (int x = 0; x < 640; ++x) expected.insert({x, 100});
  for (int i = 0; i < 350; ++i) expected.insert({i, i});
  EXPECT_EQ(lit(kWhite), expected);
}

// Drawn on page 1 of the medium mode, so that a pixel put one line above the page would land
// in page 0 and one below it in the lines the medium mode does not show.
TEST_F(GraphicsTest, ClippedLinesMatchTheirUnclippedWalk) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> far(-3000, 3000), near_x(-20, 660), near_y(-20, 370);
  const uint16_t patterns[] = {0xFFFF, 0x1111, 0x3000};
  // Lines that cross each edge of the page on a half, out and in.
  const int halves[][4] = {{0, 340, 40, 360}, {0, 9, 40, -11},  {0, -11, 40, 9}, {0, 360, 40, 340},
                           {630, 0, 650, 40}, {9, 0, -11, 40},  {-11, 0, 9, 40}, {650, 0, 630, 40}};
  for (int i = 0; i < 1500; ++i) {
    // Those, long lines from far away, and short ones across the edges.
    const bool fixed = i < 8, long_line = i < 300;
    int x1 = long_line ? far(rng) : near_x(rng), y1 = long_line ? far(rng) : near_y(rng);
    int x2 = long_line ? far(rng) / (i % 3 + 1) : x1 + (near_x(rng) - 320) / 16;
    int y2 = long_line ? far(rng) / (i % 5 + 1) : y1 + (near_y(rng) - 175) / 8;
    if (fixed) x1 = halves[i][0], y1 = halves[i][1], x2 = halves[i][2], y2 = halves[i][3];
    const uint16_t pattern = patterns[i % 3];
    g.set_graph_mode(kVgaMed);
    g.set_active_page(1);
    g.set_line_style(kUserBitLine, pattern, 1);
    g.line(x1, y1, x2, y2);
    ASSERT_EQ(lit(kWhite), reference_line(x1, y1, x2, y2, pattern, 640, 350))
        << x1 << "," << y1 << " " << x2 << "," << y2 << " pattern " << pattern;
    const uint8_t* page0 = g.page_pixels(0);
    const uint8_t* page1 = g.page_pixels(1);
    ASSERT_TRUE(std::all_of(page0, page0 + 640 * 480, [](uint8_t p) { return p == 0; })) << x1 << "," << y1 << " " << x2 << "," << y2;
    ASSERT_TRUE(std::all_of(page1 + 640 * 350, page1 + 640 * 480, [](uint8_t p) { return p == 0; })) << x1 << "," << y1 << " " << x2 << "," << y2;
  }
}

TEST_F(GraphicsTest, UserPatternsStartAtTheFirstPointOfEveryLine) {
  g.bar(0, 0, 639, 349);  // white ground: the pattern's clear bits must leave it
  g.set_color(kBlue);
  g.set_line_style(kUserBitLine, 0x1111, 1);
  g.line(0, 10, 31, 10);
  g.line(31, 20, 0, 20);   // from the right: the phase follows the first point
  g.line(-5, 30, 40, 30);  // clipped on the left: keeps its phase
  g.set_line_style(kUserBitLine, 0x3000, 1);
  g.line(50, 478, 50, 40);  // the dashed markers, up from below the page
  Pixels expected;
  for (int x = 3; x <= 31; x += 4) expected.insert({x, 10});
  for (int x = 28; x >= 0; x -= 4) expected.insert({x, 20});
  for (int x = 2; x <= 38; x += 4) expected.insert({x, 30});
  for (int y = 478 - 2; y >= 40; y -= 16)
    for (int dy : {0, -1})
      if (y + dy < 350 && y + dy >= 40) expected.insert({50, y + dy});
  EXPECT_EQ(lit(kBlue), expected);
  EXPECT_EQ(lit(kWhite).size(), 640u * 350 - expected.size());

  g.set_line_style(kSolidLine, 0, 1);
  g.line(0, 40, 9, 40);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(g.get_pixel(x, 40), kBlue);
}

TEST_F(GraphicsTest, EveryLineToRestartsThePattern) {
  g.set_line_style(kUserBitLine, 0x1111, 1);
  g.move_to(0, 0);
  g.line_to(7, 0);
  g.line_to(7, 7);
  EXPECT_EQ(lit(kWhite), (Pixels{{3, 0}, {7, 0}, {7, 3}, {7, 7}}));
}

TEST_F(GraphicsTest, RectangleIsItsFourSides) {
  g.set_color(kYellow);
  g.rectangle(20, 15, 10, 10);  // corners in either order
  Pixels expected;
  for (int x = 10; x <= 20; ++x) expected.insert({x, 10}), expected.insert({x, 15});
  for (int y = 10; y <= 15; ++y) expected.insert({10, y}), expected.insert({20, y});
  EXPECT_EQ(lit(kYellow), expected);
  g.rectangle(-10, -10, 639, 349);  // half off the page: the visible sides only
  for (int x = 0; x < 640; ++x) EXPECT_EQ(g.get_pixel(x, 349), kYellow);
  EXPECT_EQ(g.get_pixel(0, 0), kBlack);
}

TEST_F(GraphicsTest, BarsFillWithTheFillStyleAndNoOutline) {
  g.set_color(kYellow);
  g.set_fill_style(kSolidFill, kBlue);
  g.bar(9, 8, 5, 5);
  Pixels expected;
  for (int x = 5; x <= 9; ++x)
    for (int y = 5; y <= 8; ++y) expected.insert({x, y});
  EXPECT_EQ(lit(kBlue), expected);
  EXPECT_TRUE(lit(kYellow).empty());

  // The hatch: a grid of lines four pixels apart both ways, its clear pixels BLACK.
  g.bar(0, 0, 639, 349);
  g.set_fill_style(kHatchFill, kMagenta);
  g.bar(100, 40, 140, 70);
  for (int y = 40; y <= 70; ++y)
    for (int x = 100; x <= 140; ++x)
      ASSERT_EQ(g.get_pixel(x, y), (x % 4 == 3 || y % 4 == 3) ? kMagenta : kBlack) << x << "," << y;
  EXPECT_EQ(g.get_pixel(99, 50), kBlue);
  EXPECT_EQ(g.get_pixel(141, 50), kBlue);

  g.set_fill_style(kEmptyFill, kWhite);
  g.bar(INT_MIN, INT_MIN, INT_MAX, 2);  // clipped to the page
  for (int x = 0; x < 640; ++x) ASSERT_EQ(g.get_pixel(x, 2), kBlack);
  EXPECT_EQ(g.get_pixel(0, 3), kBlue);
  g.bar(INT_MAX - 1, 0, INT_MAX, 10);  // entirely off the page
  EXPECT_EQ(g.get_pixel(639, 5), kBlue);
}

// The region a flood fill should reach: 4-connected pixels not of the border colour.
Pixels reference_region(const Graphics& g, int x, int y, int border) {
  Pixels seen;
  if (g.get_pixel(x, y) == border) return seen;
  std::vector<std::pair<int, int>> todo{{x, y}};
  seen.insert({x, y});
  while (!todo.empty()) {
    auto [px, py] = todo.back();
    todo.pop_back();
    for (auto [nx, ny] : {std::pair{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}})
      if (nx >= 0 && nx < 640 && ny >= 0 && ny < g.height() && g.get_pixel(nx, ny) != border &&
          seen.insert({nx, ny}).second)
        todo.push_back({nx, ny});
  }
  return seen;
}

TEST_F(GraphicsTest, HatchFloodFillOfTheReadOutStripStopsAtItsBorder) {
  g.set_fill_style(kSolidFill, kBlue);
  g.bar(150, 30, 450, 120);  // something around the strip that must stay
  g.set_color(kLightMagenta);
  g.rectangle(200, 60, 400, 100);
  g.rectangle(200, 45, 400, 60);
  g.set_color(kWhite);
  g.out_text_xy(250, 48, "x");  // a pixel of another colour inside is filled over
  const std::vector<uint8_t> before = page();

  g.set_fill_style(kHatchFill, kMagenta);
  g.flood_fill(201, 46, kLightMagenta);
  const std::vector<uint8_t> after = page();
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 640; ++x) {
      const bool inside = x > 200 && x < 400 && y > 45 && y < 60;
      const int want = inside ? ((x % 4 == 3 || y % 4 == 3) ? int{kMagenta} : int{kBlack}) : before[y * 640 + x];
      ASSERT_EQ(after[y * 640 + x], want) << x << "," << y;
    }

  // Filling it again changes nothing, not even the picture's generation.
  const uint64_t generation = g.generation();
  g.flood_fill(300, 50, kLightMagenta);
  EXPECT_EQ(page(), after);
  EXPECT_EQ(g.generation(), generation);
}

TEST_F(GraphicsTest, FloodFillFromTheBorderOrOutsideDoesNothing) {
  g.set_color(kLightMagenta);
  g.rectangle(10, 10, 50, 30);
  g.set_fill_style(kSolidFill, kYellow);
  const std::vector<uint8_t> before = page();
  for (auto [x, y] : {std::pair{10, 10}, {50, 20}, {-1, 20}, {640, 20}, {20, 350}, {INT_MIN, INT_MAX}}) {
    g.flood_fill(x, y, kLightMagenta);
    ASSERT_EQ(page(), before) << x << "," << y;
  }
}

TEST_F(GraphicsTest, FloodFillEndsWhateverColoursItPaints) {
  g.set_color(kWhite);
  g.rectangle(10, 10, 50, 30);
  // The fill colour is the region's colour already.
  g.set_fill_style(kSolidFill, kBlack);
  g.flood_fill(20, 20, kWhite);
  EXPECT_EQ(lit(kWhite).size(), 2u * 41 + 2 * 19);
  // The hatch paints BLACK, the old colour, and MAGENTA.
  g.set_fill_style(kHatchFill, kMagenta);
  g.flood_fill(20, 20, kWhite);
  EXPECT_EQ(g.get_pixel(11, 11), kMagenta);
  EXPECT_EQ(g.get_pixel(12, 12), kBlack);
  // The fill paints the border colour itself; the border still bounds it.
  g.set_fill_style(kSolidFill, kWhite);
  g.flood_fill(20, 20, kWhite);
  EXPECT_EQ(lit(kWhite).size(), 41u * 21);
  EXPECT_EQ(g.get_pixel(9, 20), kBlack);
  // No border anywhere: the whole page is the region.
  g.set_fill_style(kHatchFill, kMagenta);
  g.flood_fill(300, 300, kYellow);
  EXPECT_EQ(g.get_pixel(639, 349), kMagenta);
  EXPECT_EQ(g.get_pixel(0, 0), kBlack);
}

TEST_F(GraphicsTest, FloodFillReachesEveryPixelOfAWindingRegion) {
  std::mt19937 rng(11);
  for (int round = 0; round < 6; ++round) {
    g.clear_device();
    std::bernoulli_distribution wall(0.3 + 0.05 * round);
    for (int y = 0; y < 350; ++y)
      for (int x = 0; x < 640; ++x)
        if (wall(rng)) g.put_pixel(x, y, kWhite);
        else if (x % 7 == 0) g.put_pixel(x, y, kBlue);  // other colours are part of the region
    const int sx = 320, sy = 175;
    g.put_pixel(sx, sy, kBlack);
    const Pixels region = reference_region(g, sx, sy, kWhite);
    g.set_fill_style(kSolidFill, kYellow);
    g.flood_fill(sx, sy, kWhite);
    ASSERT_EQ(lit(kYellow), region) << "round " << round;
  }
}

Pixels glyph_pixels(unsigned char c, int x, int y) {
  Pixels p;
  const uint8_t* rows = font8x8_glyph(c);
  for (int r = 0; r < 8; ++r)
    for (int col = 0; col < 8; ++col)
      if (rows[r] >> (7 - col) & 1) p.insert({x + col, y + r});
  return p;
}

TEST_F(GraphicsTest, TextSitsInEightByEightCellsFromItsTopLeftCorner) {
  g.set_fill_style(kSolidFill, kBlue);
  g.bar(0, 0, 639, 349);
  g.set_color(kYellow);
  g.move_to(3, 4);
  g.out_text_xy(100, 50, "A8");
  Pixels expected = glyph_pixels('A', 100, 50);
  expected.merge(glyph_pixels('8', 108, 50));
  EXPECT_EQ(lit(kYellow), expected);
  EXPECT_EQ(lit(kBlue).size(), 640u * 350 - expected.size());  // the cells' clear pixels stay
  EXPECT_EQ(g.current_x(), 3);

  // Clipped at the page's edges, whole characters and parts.
  g.bar(0, 0, 639, 349);
  g.out_text_xy(628, 346, "MWB");
  g.out_text_xy(-4, -3, "W");
  Pixels clipped;
  for (const auto& p : glyph_pixels('M', 628, 346)) clipped.insert(p);
  for (const auto& p : glyph_pixels('W', 636, 346)) clipped.insert(p);
  for (const auto& p : glyph_pixels('W', -4, -3)) clipped.insert(p);
  std::erase_if(clipped, [](auto p) { return p.first < 0 || p.first >= 640 || p.second < 0 || p.second >= 350; });
  EXPECT_FALSE(clipped.empty());
  EXPECT_EQ(lit(kYellow), clipped);

  g.bar(0, 0, 639, 349);
  g.out_text_xy(INT_MAX, 10, "xyz");
  g.out_text_xy(INT_MIN, 10, "a long text far to the left");
  g.out_text_xy(10, INT_MIN, "up");
  g.out_text_xy(10, INT_MAX, "down");
  EXPECT_TRUE(lit(kYellow).empty());
}

TEST(Font, PrintableGlyphsAreDistinctAndKeepTheLineGap) {
  std::set<std::vector<uint8_t>> seen;
  for (int c = 33; c <= 126; ++c) {
    const uint8_t* rows = font8x8_glyph(static_cast<unsigned char>(c));
    EXPECT_EQ(rows[7], 0) << char(c) << ": the last row is the gap between lines";
    EXPECT_TRUE(std::any_of(rows, rows + 8, [](uint8_t r) { return r != 0; })) << char(c);
    EXPECT_TRUE(seen.insert({rows, rows + 8}).second) << char(c) << " looks like another character";
  }
  for (int c : {0, 31, 32, 127, 200, 255}) {
    const uint8_t* rows = font8x8_glyph(static_cast<unsigned char>(c));
    EXPECT_TRUE(std::all_of(rows, rows + 8, [](uint8_t r) { return r == 0; })) << c;
  }
  // Look-alikes differ in more than a pixel or two.
  for (auto [a, b] : {std::pair{'0', 'O'}, {'1', 'l'}, {'1', 'I'}, {'l', 'I'}, {'5', 'S'}, {'8', 'B'}, {'2', 'Z'}}) {
    int differ = 0;
    for (int r = 0; r < 8; ++r) differ += __builtin_popcount(font8x8_glyph(a)[r] ^ font8x8_glyph(b)[r]);
    EXPECT_GE(differ, 3) << a << " and " << b;
  }
}

TEST_F(GraphicsTest, ModesPagesAndTheDefaultState) {
  EXPECT_TRUE(g.graphics_shown());
  EXPECT_EQ(g.height(), 350);
  EXPECT_EQ(g.pages(), 2);
  // Page 1 drawn while page 0 is shown.
  g.set_active_page(1);
  g.put_pixel(5, 5, kYellow);
  EXPECT_EQ(g.page_pixels(1)[5 * 640 + 5], kYellow);
  EXPECT_EQ(g.page_pixels(0)[5 * 640 + 5], kBlack);
  g.set_visual_page(1);
  EXPECT_EQ(g.visual_page(), 1);
  g.set_visual_page(2);  // no such page
  g.set_active_page(-1);
  EXPECT_EQ(g.visual_page(), 1);
  EXPECT_EQ(g.active_page(), 1);
  // clear_device clears the active page only.
  g.set_active_page(0);
  g.put_pixel(6, 6, kWhite);
  g.move_to(30, 30);
  g.clear_device();
  EXPECT_EQ(g.page_pixels(0)[6 * 640 + 6], kBlack);
  EXPECT_EQ(g.page_pixels(1)[5 * 640 + 5], kYellow);
  EXPECT_EQ(g.current_x(), 0);
  EXPECT_EQ(g.current_y(), 0);
  // The last line of a medium page is 349.
  g.put_pixel(1, 349, kWhite);
  g.put_pixel(1, 350, kWhite);
  EXPECT_EQ(g.get_pixel(1, 349), kWhite);
  EXPECT_EQ(g.get_pixel(1, 350), kBlack);

  // Text mode keeps the pixels; a new graphics mode clears everything and resets the state.
  g.set_color(kBlue);
  g.set_line_style(kUserBitLine, 0x1111, 1);
  g.set_fill_style(kHatchFill, kMagenta);
  g.restore_crt_mode();
  EXPECT_FALSE(g.graphics_shown());
  EXPECT_EQ(g.get_pixel(1, 349), kWhite);
  g.set_graph_mode(kVgaHi);
  EXPECT_TRUE(g.graphics_shown());
  EXPECT_EQ(g.height(), 480);
  EXPECT_EQ(g.pages(), 1);
  EXPECT_EQ(g.visual_page(), 0);
  EXPECT_EQ(g.get_pixel(1, 349), kBlack);
  EXPECT_EQ(g.page_pixels(1)[5 * 640 + 5], kBlack);
  EXPECT_EQ(g.color(), kWhite);
  g.set_active_page(1);  // high mode has one page
  EXPECT_EQ(g.active_page(), 0);
  g.line(0, 479, 9, 479);
  g.bar(20, 470, 21, 479);
  EXPECT_EQ(lit(kWhite).size(), 10u + 20);  // solid line, solid WHITE fill, down to line 479
}

TEST_F(GraphicsTest, GenerationFollowsTheVisiblePage) {
  uint64_t last = g.generation();
  auto changed = [&] {
    const bool c = g.generation() != last;
    last = g.generation();
    return c;
  };
  g.put_pixel(1, 1, kWhite);
  EXPECT_TRUE(changed());
  g.set_active_page(1);
  g.put_pixel(1, 1, kWhite);
  g.line(0, 0, 100, 100);
  g.out_text_xy(10, 10, "hidden");
  g.bar(0, 0, 10, 10);
  g.clear_device();
  EXPECT_FALSE(changed());
  g.set_visual_page(1);
  EXPECT_TRUE(changed());
  g.line(-10, -10, -20, -20);  // nothing on the page
  g.out_text_xy(-100, 10, "x");
  EXPECT_FALSE(changed());
  g.restore_crt_mode();
  EXPECT_TRUE(changed());
  g.set_graph_mode(kVgaMed);
  EXPECT_TRUE(changed());
}

// The text screen as the window shows it.
std::string row_text(const TextMirror& t, int row) {
  std::string s;
  for (int c = 0; c < TextMirror::kColumns; ++c) s += static_cast<char>(t.cell(c, row).ch);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

void write(TextMirror& t, std::string_view s) { t.write(s.data(), s.size()); }

TEST(TextMirror, ControlCharactersMoveTheCursor) {
  TextMirror t;
  t.clear();
  write(t, "abc\rX\ndef\bY\tZ\n\t\t\b!");
  EXPECT_EQ(row_text(t, 0), "Xbc");
  EXPECT_EQ(row_text(t, 1), "deY     Z");
  EXPECT_EQ(row_text(t, 2), "               !");
  EXPECT_EQ(t.cursor_column(), 16);
  EXPECT_EQ(t.cursor_row(), 2);
  write(t, "\r\b\a");  // backspace stops at the left edge; the bell shows nothing
  EXPECT_EQ(t.cursor_column(), 0);
  EXPECT_EQ(row_text(t, 2), "               !");
}

TEST(TextMirror, WrapsAtTheRightEdgeAndScrollsAtTheBottom) {
  TextMirror t;
  t.clear();
  write(t, std::string(85, 'w'));
  EXPECT_EQ(row_text(t, 0), std::string(80, 'w'));
  EXPECT_EQ(row_text(t, 1), "wwwww");
  write(t, "\r\n");
  write(t, std::string(74, 't') + "\t" + "x");  // a tab past the last column wraps too
  EXPECT_EQ(row_text(t, 3), "x");

  t.set_attr(0x4E);
  for (int i = 0; i < 30; ++i) write(t, "line " + std::to_string(i) + "\n");
  EXPECT_EQ(row_text(t, 0), "line 6");
  EXPECT_EQ(row_text(t, 23), "line 29");
  EXPECT_EQ(row_text(t, 24), "");
  EXPECT_EQ(t.cell(0, 24).attr, 0x4E);  // the new line is blank in the current colours
  EXPECT_EQ(t.cell(0, 23).attr, 0x4E);
  EXPECT_EQ(t.cursor_row(), 24);
  EXPECT_EQ(t.cursor_column(), 0);

  t.set_attr(0x17);
  t.clear();
  EXPECT_EQ(row_text(t, 23), "");
  EXPECT_EQ(t.cell(79, 24).attr, 0x17);
  EXPECT_EQ(t.cursor_row(), 0);
}

TEST(TextMirror, EscapeSequencesAreSkipped) {
  TextMirror t;
  t.clear();
  write(t, "a\x1b[1;31mb\x1b[0mc\x1b[?1h\x1b=d\x1b]0;title\x07" "e\x1b]2;t\x1b\\f\x1b(Bg\x1bOPh");
  EXPECT_EQ(row_text(t, 0), "abcdefgh");
  // A sequence split between writes, and one cut short by a line end.
  write(t, "\x1b[");
  write(t, "2Ji\x1b[12\nj");
  EXPECT_EQ(row_text(t, 0), "abcdefghi");
  EXPECT_EQ(row_text(t, 1), "j");
  const uint64_t before = t.generation();
  write(t, "k");
  EXPECT_NE(t.generation(), before);
}

}  // namespace
}  // namespace daq
