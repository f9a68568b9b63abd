// tplot: where the picture puts its columns, its scales, and the range checks it shares with
// plot.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/tplot.h"
#include "support/test_daq.h"

namespace daq::test {
namespace {

// The picture's bar rows as glyphs (one UTF-8 character each), top row first.
std::vector<std::vector<std::string>> bar_rows(const std::string& picture) {
  // Only lines ended by a newline become rows, and the scan stops at the first line that begins
  // with the axis glyph. A picture without an axis, such as the two-parameter map, gives back all
  // its lines, figures included.
  std::vector<std::vector<std::string>> rows;
  size_t from = 0;
  for (size_t nl; (nl = picture.find('\n', from)) != std::string::npos; from = nl + 1) {
    std::string line = picture.substr(from, nl - from);
    if (line.rfind("\u2500", 0) == 0) break;  // the axis
    std::vector<std::string> glyphs;
    for (size_t i = 0; i < line.size();) {
      // The top bits of a character's first byte give its length in UTF-8: a blank takes one byte,
      // a block glyph such as U+2588 three. Stepping by whole characters makes the glyph index
      // equal the screen column.
      size_t n = (line[i] & 0x80) == 0 ? 1 : (line[i] & 0xE0) == 0xC0 ? 2 : (line[i] & 0xF0) == 0xE0 ? 3 : 4;
      glyphs.push_back(line.substr(i, n));
      i += n;
    }
    rows.push_back(glyphs);
  }
  return rows;
}

// Height of each column in eighths of a row.
std::vector<int> heights(const std::string& picture, int columns) {
  // Ordered from one eighth to the full block, so index e stands for e + 1 eighths.
  const char* const eighths[] = {"\u2581", "\u2582", "\u2583", "\u2584", "\u2585", "\u2586", "\u2587", "\u2588"};
  std::vector<int> h(static_cast<size_t>(columns), 0);
  // Heights add up over the rows: two full blocks under a three-eighths block make 8 + 8 + 3 = 19.
  // Blanks match no glyph and add nothing, and glyphs beyond the requested columns are ignored.
  for (const auto& row : bar_rows(picture))
    for (size_t c = 0; c < row.size() && c < h.size(); ++c)
      for (int e = 0; e < 8; ++e)
        if (row[c] == eighths[e]) h[c] += e + 1;
  return h;
}

// An array built directly on its descriptor, without the interpreter. The type is set last, so it
// holds whatever reset_array_settings does.
struct Spectrum {
  ArrayDescriptor a;
  explicit Spectrum(int32_t length, uint16_t type = kSpectrum) {
    set_array_name(a, "spec");
    allocate_channels(a, length);
    reset_array_settings(a, length);
    a.type = type;
  }
};

// A triangle of 400 counts at channel 3000, still 250 at ten channels either side, stands on a
// background of 3 to 7. Full scale is 511, the first power of two less one that holds 400.
TEST(Tplot, TallestColumnIsAtThePeakForEveryWidth) {
  Spectrum s(4096);
  for (int32_t c = 0; c < 4096; ++c) s.a.data[c] = static_cast<uint16_t>(3 + c % 5);
  for (int32_t c = 2990; c <= 3010; ++c) s.a.data[c] = static_cast<uint16_t>(400 - 15 * std::abs(c - 3000));
  for (int width : {37, 80, 132, 200}) {
    TplotView v;
    v.stop = 4095;
    v.columns = width;
    v.rows = 30;
    std::string picture = tplot_picture(s.a, v);
    std::vector<int> h = heights(picture, width);
    int tallest = 0;
    for (int c = 1; c < width; ++c)
      if (h[c] > h[tallest]) tallest = c;
    // The tallest column must be the one whose channels include 3000. At width 80 a column spans
    // 51.2 channels, so it is column 58, from 2969 up to 3020 in whole numbers.
    EXPECT_LE(tallest * 4096 / width, 3000) << width;
    EXPECT_GT((tallest + 1) * 4096 / width, 3000) << width;
    EXPECT_EQ(bar_rows(picture).size(), 25u) << width;  // the rest of the terminal holds the figures
    EXPECT_NE(picture.find("spec: channels 0-4095"), std::string::npos);
    EXPECT_NE(picture.find("full scale 511"), std::string::npos) << picture;
    EXPECT_NE(picture.find("largest channel 3000 with 400 counts"), std::string::npos) << picture;
  }
}

// Equal numbers of channels and columns let h be indexed by channel.
TEST(Tplot, LogDrawsOneCountAboveTheBaseLineAndNoneOnIt) {
  Spectrum s(100);
  s.a.data[10] = 1;
  s.a.data[50] = 60000;
  TplotView v;
  v.stop = 99;
  v.columns = 100;  // a channel a column
  v.log = true;
  std::vector<int> h = heights(tplot_picture(s.a, v), 100);
  EXPECT_GT(h[10], 0);
  EXPECT_EQ(h[11], 0);
  EXPECT_GT(h[50], h[10]);
  v.log = false;  // a single count still shows on the linear scale
  h = heights(tplot_picture(s.a, v), 100);
  // 152 * 1 / 65535 truncates to 0, so the expected 1 shows that a channel with counts is raised
  // to the smallest bar.
  EXPECT_EQ(h[10], 1);
  EXPECT_EQ(h[11], 0);
  // 19 bar rows of 8 eighths are 152 steps, and 60000 of full scale 65535 reaches step 139.
  EXPECT_EQ(h[50], 19 * 8 * 60000 / 65535);
}

// Channel 64 * y + x is the cell at column x, row y. Rows are printed from the highest y down, so
// y 20 is found in rows[63 - 20].
TEST(Tplot, TwoParameterArrayIsAMapOfShades) {
  Spectrum s(4096, kSpectrum2D);
  s.a.data[20 * 64 + 10] = 900;  // x 10, y 20
  s.a.data[0] = 1;
  TplotView v;
  v.stop = 4095;
  std::vector<std::vector<std::string>> rows = bar_rows(tplot_picture(s.a, v));
  ASSERT_EQ(rows.size(), 64u + 1);  // and the line of figures under them
  EXPECT_EQ(rows[64][0], "s");
  // Rows end at their last painted cell, so the length is checked before indexing; row 62, which
  // is y 1 and empty, has no glyphs at all.
  ASSERT_GT(rows[63 - 20].size(), 10u);
  EXPECT_EQ(rows[63 - 20][10], "\u2588");
  EXPECT_EQ(rows[63][0], "\u2591");  // y 0 is the bottom row
  EXPECT_EQ(rows[62].size(), 0u);
}

TEST(Tplot, RangesAreCheckedAsPlotChecksThem) {
  // The return code and the text are checked together. The last two cases succeed: 8000 channels
  // on 80 columns make 100 per column, and a start of -20 is raised to 0.
  struct Case {
    const char* line;
    int code;
    const char* message;
  } cases[] = {
      {"tplot", 1, "\nERROR(tplot): Need name of file to plot.\n"},
      {"tplot 5", 1, "\nERROR(tplot): Need name of file to plot.\n"},
      {"tplot nosuch", 2, "\nERROR(tplot): File nosuch not found.\n"},
      {"tplot long", 3, "\nERROR(tplot): Length > 4096.\n"},
      {"tplot spec 7", 4, "\nERROR(tplot): Bad option '7'.\n"},
      {"tplot spec start x", 5, "\nERROR(tplot): Bad start channel 'x'.\n"},
      {"tplot spec stop", 6, "\nERROR(tplot): Bad stop channel ''.\n"},
      {"tplot spec exec", 9, "\nERROR(tplot): Bad option 'exec'.\n"},
      {"tplot spec stop 4096", 10, "\nERROR(tplot): Stop > 4095 channels.\n"},
      {"tplot spec start 100 stop 100", 11, "\nERROR(tplot): Start channel >= stop channel.\n"},
      {"tplot short stop 10", 12, "\nERROR(tplot): Stop channel >= length.\n"},
      {"tplot aux", 0, "aux: channels 0-7999, 100 per column"},  // auxiliary blocks are not limited
      {"tplot spec start -20 stop 99 log", 0, "spec: channels 0-99, 1.2 per column; full scale 15 (log)"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh program, so no return code or setting carries over. The lengths sit
    // around the limits: 5000 is over 4096, and for the 10 channels of short a stop of 10 is
    // already one too far.
    TestDaq t("define spec 4096\ndefine short 10\ndefine long 5000\ndefine aux 8000 type 6\n");
    t.run();
    t.d.platform.console.clear_captured();
    std::string out = t.run(std::string(c.line) + "\n");
    EXPECT_EQ(t.d.interp.retcode, c.code) << c.line;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.line << "\n" << out;
  }
}

}  // namespace
}  // namespace daq::test
