// The peak-fit screen: its sums and moments on a known peak, what it shows for ranges of 500
// channels or more, its scale and range keys, and the undefined cases, which show nothing
// rather than dividing by zero.
#include <gtest/gtest.h>

#include "display/display_fixture.h"
#include "platform/keys.h"

namespace daq::test {
namespace {

// A flat background of 10 counts with net counts 5, 20, 5 at channels 109, 110, 111.
struct PeakOnBackground : DisplayDaq {
  explicit PeakOnBackground(int length = 1024, const char* type = "") : DisplayDaq("define x " + std::to_string(length) + type + "\n") {
    run();
    uint16_t* data = array("x").data;
    for (int i = 0; i < length; ++i) data[i] = 10;
    data[109] = 15;
    data[110] = 30;
    data[111] = 15;
  }
  // The screen on a range with keys; it is left when no more keys can come, its last
  // picture whole.
  void fit(int first, int last, std::initializer_list<int> k, uint32_t scale = 31, int16_t steps = 1) {
    keys(k);
    peak_fit(d, first, last, 0, scale, steps);
  }
  bool shows(int x, int y, const char* text, int c = colour::kWhite) { return shows_text(graphics(), x, y, text, c); }
};

TEST(PeakFit, SumsMeanAndDeviationOfAPeakOnAFlatBackground) {
  PeakOnBackground t;
  t.fit(100, 120, {});
  EXPECT_EQ(t.graphics().height(), 480);
  EXPECT_TRUE(t.shows(295, 25, "30"));    // yield
  EXPECT_TRUE(t.shows(295, 5, "240"));    // raw sum
  EXPECT_TRUE(t.shows(295, 15, "210"));   // background sum
  EXPECT_TRUE(t.shows(425, 5, "110"));    // mean
  EXPECT_TRUE(t.shows(425, 15, "0.577"));  // standard deviation
  EXPECT_TRUE(t.shows(90, 25, "Fit V3"));
  EXPECT_TRUE(t.shows(515, 15, "x", colour::kLightGreen));
  // The Gaussian of a type-0 spectrum peaks at the mean.
  const float x_factor = 639.0f / 21;
  bool white_near_top = false;
  for (int y = 41; y < 479; ++y) white_near_top |= t.pixel(static_cast<int>(10 * x_factor) + 1, y) == colour::kWhite;
  EXPECT_TRUE(white_near_top);
}

TEST(PeakFit, ARangeOf500ChannelsOrMoreShowsTheYieldOnly) {
  PeakOnBackground t;
  t.fit(0, 500, {});
  EXPECT_TRUE(t.shows(295, 25, "30"));
  EXPECT_TRUE(t.shows(425, 5, "   "));  // no mean
  EXPECT_TRUE(t.shows(295, 5, "   "));  // no raw sum
}

TEST(PeakFit, ScaleAndRangeKeys) {
  const struct {
    std::initializer_list<int> keys;
    uint32_t scale;
    const char *scale_text, *start, *stop;
    int length;
  } cases[] = {
      {{key::KeypadMinus}, 20, "16", "100", "120", 1024},
      {{key::KeypadPlus}, 40000, "65536", "100", "120", 1024},
      {{0x264C}, 31, "Log", "100", "120", 1024},  // L
      {{key::Home}, 31, "31", "0", "1000", 4096},
      {{key::Home}, 31, "31", "0", "499", 500},
      {{0x0231}, 31, "31", "100", "105", 1024},  // 1: a quarter of 21 channels
  };
  for (const auto& c : cases) {
    PeakOnBackground t(c.length);
    t.fit(100, 120, c.keys, c.scale);
    EXPECT_TRUE(t.shows(200, 5, c.scale_text)) << c.scale_text;
    EXPECT_TRUE(t.shows(90, 5, c.start)) << c.start;
    EXPECT_TRUE(t.shows(90, 15, c.stop)) << c.stop;
  }
}

TEST(PeakFit, UndefinedFiguresAreNotShownAndTheScreenKeepsWorking) {
  struct Case {
    const char* what;
    int first, last;
    std::initializer_list<int> keys;
  };
  const Case cases[] = {
      {"no yield: flat counts", 200, 220, {}},
      {"stop = start", 110, 110, {}},
      {"range reversed by PageUp", 100, 120, {key::Right, key::Right, key::PageDown, key::Left, key::PageUp}},
      {"net counts below -1 in log display", 105, 115, {0x264C}},
  };
  for (const Case& c : cases) {
    PeakOnBackground t;
    t.array("x").data[115] = 0;  // a dip: net counts far below the background line
    t.fit(c.first, c.last, c.keys);
    EXPECT_TRUE(t.shows(90, 25, "Fit V3")) << c.what;
  }
  PeakOnBackground flat;
  flat.fit(200, 220, {});
  EXPECT_TRUE(flat.shows(425, 5, "   ")) << "no mean without a yield";
}

TEST(PeakFit, TwoParameterArraysShowNoCursorAndNoGaussian) {
  DisplayDaq t("define xy 4096 type 1\n");
  t.run();
  t.array("xy").data[110] = 20;
  t.keys({key::Left, key::Up});
  peak_fit(t.d, 100, 120, 0, 31, 1);
  int magenta = 0;
  for (int x = 200; x <= 400; ++x) magenta += t.pixel(x, 45) == colour::kLightMagenta;
  EXPECT_EQ(magenta, 0);
}

TEST(PeakFit, CursorKeysShowTheCursorBoxOfASpectrum) {
  PeakOnBackground t;
  t.fit(100, 120, {key::Left});
  EXPECT_EQ(t.pixel(300, 45), colour::kLightMagenta);
  EXPECT_TRUE(t.shows(270, 50, "CURSOR", colour::kLightGreen));
}

}  // namespace
}  // namespace daq::test
