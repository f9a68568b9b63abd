// The RUMP parameters command: typing a RUMP-type array's name edits or shows its header.
#include <gtest/gtest.h>

#include "support/test_daq.h"

namespace daq::test {
namespace {

// Valid only after a run has defined "r" as a RUMP-type array, since neither the index nor the
// header pointer is checked here. The reference is into the live store, so a call after a later
// run sees that run's changes.
const RumpHeader& header(TestDaq& t) { return *t.d.store.array_table[find_array(t.d.store, "r")].rump_header; }

TEST(RumpParameters, ShowOfTheDefaultHeader) {
  TestDaq t("define r 512 type rump\n");
  t.run();
  // The comparison below is exact and includes the closing prompt, so what the define printed has
  // to be cleared first.
  t.d.platform.console.clear_captured();
  EXPECT_EQ(t.run("r show\n"),
            "Filename:    \nIdentifier:  \nLTCT Text:   \nDate:        \n"
            "Beam:        3.000 MeV     4He++   1.00 uCoul  @  5.00 nA\n"
            "Geometry:       IBM  \t\tTheta:    0.0  Phi:   12.0  Psi:    0.0\n"
            "MCA:         Econv:   7.000    0.000  First chan:  0.0  NPT:  512\n"
            "Detector:    FWHM: 15.0 keV   Omega: 2.380\nCorrection:  1.0000\n\nDAQ> ");
}

TEST(RumpParameters, BeamTexts) {
  struct Case {
    const char* ion;
    int z;
    float mass;
    int charge;
  } cases[] = {
      {"4He+", 2, 4.002602f, 1},  {"3He", 2, 3.0f, 1},       {"12C+++", 6, 12.011f, 3}, {"He+2", 2, 4.002602f, 2},
      {"he-", 2, 4.002602f, -1},  {"He++", 2, 4.002602f, 2}, {"16o-2", 8, 16.0f, -2}, {"15O", 8, 15.994f, 1}, {"1234H", 2, 4.002f, 2},
      {"Xx", 2, 4.002f, 2},
  };
  for (const Case& c : cases) {
    // A new instance for each case keeps one ion's values from passing for the next one's.
    TestDaq t(std::string("define r 4 type rump\nr beam ") + c.ion + "\n");
    t.run();
    EXPECT_EQ(header(t).beam_z, c.z) << c.ion;
    EXPECT_EQ(header(t).beam_mass, c.mass) << c.ion;
    EXPECT_EQ(header(t).charge_state, c.charge) << c.ion;
  }
}

TEST(RumpParameters, OptionsSetTheHeaderAndShowTheIon) {
  // The option charge 3 is the dose, shown as 3.00 uCoul; the ion's own charge comes from the beam
  // text and stays 4He+. The quotes keep the space inside the identifier.
  TestDaq t("define r 4 type rump\nr mev 2.275 beam 4He+ id \"run 12\" charge 3 curr 1.5 fwhm 20 the 15 omega 4 show\n");
  std::string out = t.run();
  EXPECT_NE(out.find("Beam:        2.275 MeV      4He+   3.00 uCoul  @  1.50 nA\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Identifier:  run 12\n"), std::string::npos);
  EXPECT_EQ(header(t).fwhm, 20.0f);
  EXPECT_EQ(header(t).theta, 15.0f);
  EXPECT_EQ(header(t).omega, 4.0f);
}

TEST(RumpParameters, GeometryOutOfRangeBecomesIbm) {
  TestDaq t("define r 4 type rump\nr geom 7\n");
  std::string out = t.run();
  EXPECT_NE(out.find("\nERROR: bad option number 7.\nGeometry defaulted to (1) IBM\n"), std::string::npos);
  EXPECT_EQ(header(t).geometry, 1);
  // Unlike 7, -1 is a valid geometry and shows as General.
  out = t.run("r geom -1 show\nr geom\nr mev 9\n");
  EXPECT_NE(out.find("Geometry:   General"), std::string::npos);
  EXPECT_EQ(header(t).e0, 9.0f);  // a bare geom ends its line and the next line is read as usual
}

TEST(RumpParameters, FailuresKeepWhatEarlierOptionsSet) {
  struct Case {
    const char* options;
    const char* message;
  } cases[] = {
      {"mev 1 conv 2.5", "\nERROR: (Conv) requires conversion and offset.\n"},
      {"mev 1 conv x", "\nERROR: (Conv) Need Numerical Value x.\n"},
      {"mev 1 phi x", "\nERROR: (Phi) Need Numerical Value x.\n"},
      {"mev 1 beam 4", "\nERROR: bad option number 4.\n"},
      {"mev 1 fast", "\nERROR(Rump): Bad option fast.\n"},
      {"mev 1 7", "\nERROR(rump): Bad option '7'\n"},
      {"mev 1 id", "\nERROR(Rump): Bad Identifier Text .\n"},
      {"mev 1 mev", "\nERROR: (E0) Need Numerical Value .\n"},
  };
  for (const Case& c : cases) {
    // The default energy is 3.000, so finding 1 proves that mev took effect before the failure.
    // The psi line proves that the next command still runs.
    TestDaq t(std::string("define r 4 type rump\nr ") + c.options + "\nr psi 2\n");
    std::string out = t.run();
    EXPECT_NE(out.find(c.message), std::string::npos) << c.options << out;
    EXPECT_EQ(header(t).e0, 1.0f) << c.options;
    EXPECT_EQ(header(t).psi, 2.0f) << c.options;
  }
  // The missing offset is an error, but the conversion before it is already stored, replacing the
  // default 7.000.
  TestDaq t("define r 4 type rump\nr conv 2.5\n");
  t.run();
  EXPECT_EQ(header(t).econv, 2.5f);
}

TEST(RumpParameters, LongTextsAreCutTo79Characters) {
  std::string text(100, 'a');
  // With two long texts on one line, the 21 surplus characters of the first must be dropped, not
  // read as the next option.
  TestDaq t("define r 4 type rump\nr ltct " + text + " filename " + text + "\n");
  t.run();
  EXPECT_EQ(std::string(header(t).ltct), text.substr(0, 79));
  EXPECT_EQ(std::string(header(t).filename), text.substr(0, 79));
}

TEST(RumpParameters, OtherArraysAreNoParametersCommand) {
  // Without "type rump" the array has no header to edit, and the line ends up at the DOS prompt
  // instead.
  TestDaq t("define p 4\np show\n");
  std::string out = t.run();
  EXPECT_EQ(out.find("Filename:"), std::string::npos);
  EXPECT_NE(out.find("DOS> p show"), std::string::npos);
}

}  // namespace
}  // namespace daq::test
