// The vector, gate and rgate commands and their listings.
#include <gtest/gtest.h>

#include "support/test_daq.h"

namespace daq::test {
namespace {

// Runs one more line and returns what it wrote, without the prompt that follows it.
std::string command(TestDaq& t, const std::string& line) {
  // Earlier output is dropped first, so the string returned holds what this line alone wrote; the
  // byte-for-byte comparisons below depend on that.
  t.d.platform.console.clear_captured();
  std::string out = t.run(line + "\n");
  const std::string prompt = "\nDAQ> ";
  // The size test has to come first: for output shorter than the prompt the unsigned subtraction
  // would wrap. Only a prompt at the very end is cut.
  if (out.size() >= prompt.size() && out.compare(out.size() - prompt.size(), prompt.size(), prompt) == 0)
    out.resize(out.size() - prompt.size());
  return out;
}

TEST(VectorCommand, RoutesAndListsByteForByte) {
  TestDaq t("define spec 4096\ndefine other 1024\n");
  t.run();
  // With LLD and Offset left out, both are listed as 0.
  EXPECT_EQ(command(t, "vector 3 spec 512 4000"), "");
  EXPECT_EQ(command(t, "v 7 other 1024 800 20 5"), "");
  EXPECT_EQ(command(t, "vector"),
            "\nVECTOR              NAME    LENGTH   C_GAIN    ULD    LLD  Offset"
            "\n     3              spec      4096      512   4000      0       0"
            "\n     7             other      1024     1024    800     20       5");
  const ArrayDescriptor& spec = t.d.store.array_table[0];
  // The shift brings the array's range down to the gain: 4096 / 512 = 8 = 2^3, so 3.
  EXPECT_EQ(spec.shift, 3);
  EXPECT_EQ(t.d.interp.retcode, 0);
}

// A length of 4096 with gain 1000 is refused with retcode 6, but the route to array 0 stands, and
// cg and shift keep the values for the full length.
TEST(VectorCommand, InvalidGainKeepsTheRouteAndTheGain) {
  TestDaq t("define spec 4096\nvector 3 spec 1000\n");
  std::string out = t.run();
  EXPECT_NE(out.find("\nERROR(vector): Invalid conversion gain.\nDAQ> "), std::string::npos);
  EXPECT_EQ(t.d.interp.retcode, 6);
  EXPECT_EQ(t.d.routing.vector_map[3], 0);
  EXPECT_EQ(t.d.store.array_table[0].cg, 4096);
  EXPECT_EQ(t.d.store.array_table[0].shift, 0);
}

// The return code tells the refusals apart: 2 for a vector that is no integer, 3 for a missing
// name (a number in its place counts as missing), 4 for a vector out of range in either direction,
// 5 for an unknown array and 6 for the gain. "off" does not get round the range check.
TEST(VectorCommand, RefusesBadNumbersAndNames) {
  struct Case {
    const char* line;
    int retcode;
    const char* message;
  } cases[] = {
      {"vector x spec", 2, "\nERROR(vector): Vector number not an integer.\n"},
      {"vector 3", 3, "\nERROR(vector): Need name of array.\n"},
      {"vector 3 12", 3, "\nERROR(vector): Need name of array.\n"},
      {"vector 150 spec", 4, "\nERROR(vector): Vector number too large.\n"},
      {"vector -1 spec", 4, "\nERROR(vector): Vector number too large.\n"},
      {"vector 99999999999 spec", 4, "\nERROR(vector): Vector number too large.\n"},
      {"vector -99999999999 off", 4, "\nERROR(vector): Vector number too large.\n"},
      {"vector 3 nothere", 5, "\nERROR(vector): Array nothere not defined.\n"},
      {"vector 3 spec 4095", 6, "\nERROR(vector): Invalid conversion gain."},
  };
  for (const Case& c : cases) {
    // A fresh instance for each line keeps a retcode left by one case from satisfying the next.
    TestDaq t("define spec 100\n");
    t.run();
    EXPECT_EQ(command(t, c.line), c.message) << c.line;
    EXPECT_EQ(t.d.interp.retcode, c.retcode) << c.line;
  }
}

TEST(VectorCommand, OffAndDeletedArraysLeaveTheListing) {
  TestDaq t("define spec 100\ndefine gone 100\nvector 5 spec\nvector 2 gone\nvector 5 off\ndelete gone\n");
  t.run();
  EXPECT_EQ(command(t, "vector"), "\nVECTOR              NAME    LENGTH   C_GAIN    ULD    LLD  Offset");
  // highest_vector does not come down when a route is removed: vector 5 was switched off and is no
  // longer listed, yet the value stays 5.
  EXPECT_EQ(t.d.routing.highest_vector, 5);
}

TEST(VectorCommand, PausesEveryTwentyLines) {
  std::string input = "define spec 100\n";
  // Vectors 0 to 20 make one line more than a page of 20, so the pause falls between vector 19 and
  // vector 20.
  for (int v = 0; v < 21; ++v) input += "vector " + std::to_string(v) + " spec\n";
  TestDaq t(input);
  t.run();
  std::string out = command(t, "vector\nx");  // the key that ends the pause
  EXPECT_NE(out.find("\n    19              spec"), std::string::npos);
  size_t pause = out.find("\nPress enter to continue....");
  ASSERT_NE(pause, std::string::npos);
  // The pause text is 28 characters long with its line feed and the header 66, so this checks that
  // the header is repeated directly after the pause.
  EXPECT_EQ(out.substr(pause + 28, 66), "\nVECTOR              NAME    LENGTH   C_GAIN    ULD    LLD  Offset");
  EXPECT_NE(out.find("\n    20              spec", pause), std::string::npos);
}

TEST(GateCommand, SetsAndLists) {
  TestDaq t("gate 2 100 200\ngate 3 50\n");
  t.run();
  EXPECT_EQ(command(t, "gate 2"), "\nGATE   LLD   ULD\n   2   100   200");
  std::string all = command(t, "gate");
  // The header and each row take 17 characters with their line feed, so four of them reach through
  // gate 2. Gates never set are listed too, with zero limits.
  EXPECT_EQ(all.substr(0, 17 * 4),
            "\nGATE   LLD   ULD\n   0     0     0\n   1     0     0\n   2   100   200");
  EXPECT_NE(all.find("\n   3    50     0"), std::string::npos);
  EXPECT_NE(all.find("\n   9     0     0"), std::string::npos);
  // 4294967296 is 2^32 and would become gate 0 if it were cut to 32 bits; the range check must see
  // the whole number.
  for (const char* bad : {"gate 10 1 2", "gate -1 1 2", "gate 4294967296 1"}) {
    EXPECT_EQ(command(t, bad), "\nERROR(gate): Gate number exceeds maximum of 9.") << bad;
    EXPECT_EQ(t.d.interp.retcode, 1);
  }
}

TEST(RgateCommand, ListsBothFormsByteForByte) {
  TestDaq t(
      "define g 4096\ndefine x1 4096\ndefine y1 4096\ndefine d1 4096\n"
      "vector 3 g\nvector 4 x1\nvector 5 y1\nvector 6 d1\n"
      "rgate 2 100 200 3 4 5 6\nrgate 7 10 20 g x1 d1\n");
  t.run();
  // Rgate 7 was given by array names, which are listed as the vectors routed to them: g as 3, x1
  // as 4 and d1 as 6. The closing count is the highest number defined, 7, although only two
  // entries exist.
  EXPECT_EQ(command(t, "rgate"),
            "\nRGATE   LLD   ULD  GV  XV  YV  DV"
            "\n    2   100   200   3   4   5   6 . d1 = x1,y1 if g[100-200]"
            "\n    7    10    20   3   4       6 . d1 = x1 if g[10-20]"
            "\n7 rgates defined");
  const RgateEntry& r = t.d.routing.rgate_table[7];
  // In the form with a single x array, yv holds that array's vector, 4, while the listing leaves
  // the YV column blank.
  EXPECT_EQ(r.yv, 4);
  EXPECT_EQ(r.dv, 6);
  // Vector 3 is marked because it is the gate vector of an rgate; vector 4 serves only as a
  // parameter and stays unmarked.
  EXPECT_EQ(t.d.routing.gate_vector_mark[3], 1);
  EXPECT_EQ(t.d.routing.gate_vector_mark[4], 0);
  EXPECT_EQ(command(t, "rgate 2"),
            "\nRGATE   LLD   ULD  GV  XV  YV  DV\n    2   100   200   3   4   5   6 . d1 = x1,y1 if g[100-200]");
}

TEST(RgateCommand, ClearHidesEntriesUntilRedefined) {
  TestDaq t("rgate 1 1 2 0 0 0 0\nrgate 3 5 6 0 1 2\nrgate 0 7 8 0 0 0\nrgate clear\n");
  t.run();
  EXPECT_EQ(command(t, "rgate"), "\nRGATE   LLD   ULD  GV  XV  YV  DV\n0 rgates defined");
  // Clearing does not wipe the table entries. Defining rgate 4 raises the highest number from 0 to
  // 4, and rgates 1 and 3 show up again with their old limits.
  t.run("rgate 4 9 10 1 2 3 4\n");
  std::string out = command(t, "rgate");
  EXPECT_NE(out.find("\n    1     1     2"), std::string::npos);
  EXPECT_NE(out.find("\n    3     5     6"), std::string::npos);
  EXPECT_EQ(out.find("\n    0     7"), std::string::npos);  // rgate 0 is never listed
  EXPECT_NE(out.find("\n4 rgates defined"), std::string::npos);
}

TEST(RgateCommand, PartialLinesAndBadNumbers) {
  TestDaq t("rgate 5 10\nrgate 6 10 20 1\n");
  t.run();
  // Fields are stored as they are read: a line that stops early keeps the values it gave, and uld
  // stays 0.
  EXPECT_EQ(t.d.routing.rgate_table[5].lld, 10);
  EXPECT_EQ(t.d.routing.rgate_table[5].uld, 0);
  EXPECT_EQ(t.d.routing.rgate_table[6].gv, 1);
  EXPECT_EQ(t.d.routing.highest_rgate, 0);  // neither line reached the destination
  for (const char* bad : {"rgate 150 1 2", "rgate -1 1 2", "rgate 70000 1 2"}) {
    EXPECT_EQ(command(t, bad), "\nERROR(rgate): Gate number exceeds maximum of 149.") << bad;
    EXPECT_EQ(t.d.interp.retcode, 1);
  }
}

}  // namespace
}  // namespace daq::test
