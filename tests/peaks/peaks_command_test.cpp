// The peaks command and &_peak at the prompt: the table, the count in &return1, the figures
// for scripts, the energies of a calibrated array and every refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "peaks/spectra.h"
#include "support/test_daq.h"

namespace daq::test {
namespace {

ArrayDescriptor& array(TestDaq& t, const char* name) { return t.d.store.array_table[find_array(t.d.store, name)]; }

// A system with det (2048 channels) holding two lines, 820 (sigma 12, 5000 counts) and 1400
// (sigma 8, 3000 counts), on 10 counts a channel.
void fill_det(TestDaq& t) {
  t.run("define det 2048\n");
  const auto y = spectrum(7, 2048, {{820, 12, 5000}, {1400, 8, 3000}}, 10);
  std::copy(y.begin(), y.end(), array(t, "det").data);
}

std::string run_line(TestDaq& t, const std::string& line) {
  const size_t before = t.output().size();
  t.run(line + "\n");
  return t.output().substr(before);
}

TEST(PeaksCommand, TableCountAndFigures) {
  TestDaq t;
  fill_det(t);
  const std::string out = run_line(t, "peaks det");
  EXPECT_NE(out.find("Peaks of det, channels 0 to 2047"), std::string::npos) << out;
  EXPECT_NE(out.find("  #   Centroid      +-     FWHM      +-        Area        +-     Height  Chi2/n\n"), std::string::npos);
  EXPECT_EQ(out.find("Energy"), std::string::npos);  // no calibration
  EXPECT_NE(out.find("\n2 peaks\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n  1     819.80    0.23    29.00"), std::string::npos) << out;
  EXPECT_NE(out.find("\n  2    1400.01    0.19    18.86"), std::string::npos) << out;
  EXPECT_EQ(t.d.store.return1, 2);
  EXPECT_EQ(t.d.interp.retcode, 0);
  // The script's figures, in the significant-digit form of &precision.
  t.run("&precision 3\n&type &return1 < &_peak 1 centroid > < &_peak 2 fwhm >\n");
  EXPECT_NE(t.output().find("\n2 < 820 > < 18.9 >"), std::string::npos) << t.output();
  ASSERT_EQ(t.d.peaks.last.size(), 2u);
  EXPECT_NEAR(t.d.peaks.last[1].fwhm, 2.3548 * 8, 3 * t.d.peaks.last[1].dfwhm);
}

TEST(PeaksCommand, RangeAndOptions) {
  TestDaq t;
  fill_det(t);
  const std::string out = run_line(t, "peaks det start 1000 stop 2047 sigma 8 threshold 6");
  EXPECT_NE(out.find("Peaks of det, channels 1000 to 2047 (sigma 8.00, threshold 6):"), std::string::npos) << out;
  EXPECT_NE(out.find("\n1 peak\n"), std::string::npos) << out;
  EXPECT_EQ(t.d.store.return1, 1);
  // The same options written with exponents and in hexadecimal.
  EXPECT_EQ(run_line(t, "peaks det start 1e3 stop 0x7FF sigma 8e0 threshold 6e0"), out);
  EXPECT_EQ(run_line(t, "peaks det start 0 stop 300"), "No peak found in det, channels 0 to 300.\n\nDAQ> ");
  EXPECT_EQ(t.d.store.return1, 0);
  EXPECT_TRUE(t.d.peaks.last.empty());
}

// A strong candidate the fit cannot fit (the corner of a step that rises over 50 channels) is
// listed as not fitted, not counted and given no figures.
TEST(PeaksCommand, NotFittedLines) {
  TestDaq t;
  t.run("define step 1024\n");
  std::vector<uint16_t> y = spectrum(21, 1024, {{500, 5, 3000}}, 10);
  for (int i = 600; i < 1024; ++i) y[i] += std::min(2000, (i - 600) * 40);
  std::copy(y.begin(), y.end(), array(t, "step").data);
  const std::string out = run_line(t, "peaks step");
  EXPECT_NE(out.find("not fitted\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n1 peak, 1 not fitted\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("nan"), std::string::npos);
  EXPECT_EQ(out.find("inf"), std::string::npos);
  EXPECT_EQ(t.d.store.return1, 1);
  EXPECT_EQ(run_line(t, "&type < &_peak 2 area >"), "\n< \nERROR(Token): &_peak 2: the last peaks command found 1.\n\nDAQ> ");
}

// A calibrated array (two or more points) gives each peak's energy and its uncertainty,
// |slope| times the centroid's.
TEST(PeaksCommand, CalibratedEnergies) {
  TestDaq t;
  fill_det(t);
  ArrayDescriptor& a = array(t, "det");
  a.cal_slope = -0.5f;
  a.cal_intercept = 1000.0f;
  a.ndat = 2;
  const std::string out = run_line(t, "peaks det");
  EXPECT_NE(out.find("      Energy        +-  Chi2/n\n"), std::string::npos) << out;
  t.run("&precision 6\n&type < &_peak 1 energy > < &_peak 1 denergy > < &_peak 1 centroid > < &_peak 1 dcentroid >\n");
  const auto& p = t.d.peaks.last[0];
  char expected[160];
  std::snprintf(expected, sizeof expected, "< %.6g > < %.6g > < %.6g > < %.6g >",
                static_cast<double>(static_cast<float>(-0.5f * p.centroid + 1000.0f)),
                static_cast<double>(static_cast<float>(0.5 * p.dcentroid)), static_cast<double>(static_cast<float>(p.centroid)),
                static_cast<double>(static_cast<float>(p.dcentroid)));
  EXPECT_NE(t.output().find(expected), std::string::npos) << expected << "\n" << t.output();
  // A calibration far out gives energies beyond a number's range: said, never an infinity.
  a.cal_slope = 3e38f;
  run_line(t, "peaks det");
  EXPECT_EQ(run_line(t, "&type < &_peak 1 energy >"),
            "\n< \nERROR(Token): &_peak 1 energy is beyond the range of a number.\n\nDAQ> ");
  a.cal_slope = -0.5f;
  // One point is no calibration.
  a.ndat = 1;
  EXPECT_EQ(run_line(t, "peaks det").find("Energy"), std::string::npos);
  EXPECT_EQ(run_line(t, "&type < &_peak 1 energy >"),
            "\n< \nERROR(Token): &_peak energy: det had no calibration.\n\nDAQ> ");
}

TEST(PeaksCommand, PeakOperationRefusals) {
  TestDaq t;
  fill_det(t);
  t.run("peaks det\n");
  struct Case {
    const char* line;
    const char* output;
  } cases[] = {
      {"&type < &_peak 3 area >", "\n< \nERROR(Token): &_peak 3: the last peaks command found 2.\n\nDAQ> "},
      {"&type < &_peak 0 area >", "\n< \nERROR(Token): &_peak 0: the last peaks command found 2.\n\nDAQ> "},
      {"&type < &_peak x area >", "\n< \nERROR(Token): &_peak needs a peak number.\n\nDAQ> "},
      {"&type < &_peak 1 width >",
       "\n< \nERROR(Token): &_peak needs centroid, dcentroid, fwhm, dfwhm, area, darea, energy or denergy.\n\nDAQ> "},
      {"&type < &_peak 1 >",
       "\n< \nERROR(Token): &_peak needs centroid, dcentroid, fwhm, dfwhm, area, darea, energy or denergy.\n\nDAQ> "},
  };
  for (const Case& c : cases) EXPECT_EQ(run_line(t, c.line), c.output) << c.line;
  // Beyond the count no value is given: the variable keeps what it held.
  t.run("&let &1 = 7\n&let &1 = &_peak 5 area\n&type < &1 >\n");
  EXPECT_NE(t.output().find("\n< 7 >"), std::string::npos) << t.output();
}

TEST(PeaksCommand, Refusals) {
  struct Case {
    const char* line;
    const char* output;
    int number;
  } cases[] = {
      {"peaks", "\nERROR(peaks): Need array name.\n", 1},
      {"peaks nosuch", "\nERROR(peaks): array nosuch not found.\n", 2},
      {"peaks xy", "\nERROR(peaks): xy is not a one-parameter spectrum.\n", 3},
      {"peaks det width 3", "\nERROR(peaks): width is not an option (start, stop, sigma, threshold).\n", 4},
      {"peaks det start", "\nERROR(peaks): start needs a channel number.\n", 5},
      {"peaks det stop -4", "\nERROR(peaks): stop needs a channel number.\n", 5},
      {"peaks det start 2.5", "\nERROR(peaks): start needs a channel number.\n", 5},
      {"peaks det sigma", "\nERROR(peaks): sigma needs a number.\n", 5},
      {"peaks det stop 2048", "\nERROR(peaks): the range reaches past the end of det (channels 0 to 2047).\n", 6},
      {"peaks det start 5000", "\nERROR(peaks): the range reaches past the end of det (channels 0 to 2047).\n", 6},
      {"peaks det start 900 stop 800", "\nERROR(peaks): empty range: start 900 is above stop 800.\n", 7},
      {"peaks det sigma 0.5", "\nERROR(peaks): sigma must be a width from 0.7 to 2000 channels.\n", 8},
      {"peaks det sigma 1.0e999", "\nERROR(peaks): sigma needs a number.\n", 5},
      {"peaks det threshold 0", "\nERROR(peaks): threshold must be above 0 and at most 1000.\n", 9},
      // Integer tokens with an exponent have their whole value, not the digits before the e.
      {"peaks det sigma 1e30", "\nERROR(peaks): sigma must be a width from 0.7 to 2000 channels.\n", 8},
      {"peaks det threshold 2e3", "\nERROR(peaks): threshold must be above 0 and at most 1000.\n", 9},
      {"peaks det start 1e4", "\nERROR(peaks): the range reaches past the end of det (channels 0 to 2047).\n", 6},
  };
  for (const Case& c : cases) {
    TestDaq t;
    fill_det(t);
    t.run("define xy 4096 type 1\n");
    EXPECT_EQ(run_line(t, c.line), std::string(c.output) + "\nDAQ> ") << c.line;
    EXPECT_EQ(t.d.interp.retcode, c.number) << c.line;
  }
}

}  // namespace
}  // namespace daq::test
