// tgr_oct98 and tgr_oct99: pairs of ADC 0 and 1 in tag groups, the time-walk product and its
// limit, the appends, and the rgate scan with its gating value chosen per rgate.
#include "tests/acq/handlers_fixture.h"

namespace daq::test {
namespace {

const std::vector<int> kBase0 = {0, 1, 2, 3, 4, 5};
const std::vector<int> kBase10 = {10, 11, 12, 13, 14, 15};
const std::vector<int> kBase100 = {100, 101, 102, 103, 104, 105};

std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

const char* kModulus = "\nERROR(int8): modulus error.\n";

TEST(HandlersTgr, Cases) {
  const HandlerCase cases[] = {
      {"oct99: an unknown tag is counted in 109 and uses base 100", "tgr_oct99",
       "[0, 1000, 5], [1, 2000, 5]", "", join({kBase0, kBase100, {109}}),
       {{100, 1000, 1}, {101, 2000, 1}, {102, 1999, 1}, {103, 4084, 1}, {104, 1023, 1}, {105, 2047, 1},
        {109, 5, 1}}},
      {"oct99: ADC 0 then ADC 2 loses both; the next pair still counts in its tag group", "tgr_oct99",
       "[0, 1000, 0], [2, 300, 0], [1, 500, 0], [0, 100, 1], [1, 200, 1]", "",
       join({kBase0, kBase10, {96, 109}}),
       {{10, 100, 1}, {11, 200, 1}, {12, 193, 1}, {13, 1446, 1}, {14, 86, 1}, {15, 214, 1}}},
      {"oct99: time-walk product 0 at E1 = T0, and 15992 limited to 4084", "tgr_oct99",
       "[0, 1000], [1, 4095], [0, 1000], [1, 0]", "", {0, 1, 3},
       {{0, 1000, 2}, {1, 4095, 1}, {1, 0, 1}, {3, 0, 1}, {3, 4084, 1}}},
      {"oct99: singles", "tgr_oct99", "[2, 10], [3, 20], [4, 30], [5, 40], [7, 50]", "",
       {96, 97, 98, 5, 7, 109}, {{96, 10, 1}, {97, 20, 1}, {98, 30, 1}}},
      {"oct99: the appends come before the histograms, so a refused E0 keeps them", "tgr_oct99",
       "[0, 1000, 5], [1, 2000, 5]", "", {},
       {},
       {{90, {1000}}, {91, {6096}}, {92, {5}}}},
      {"oct98: base 0 for every tag, p3 masked to 12 bits, appends after the scan", "tgr_oct98",
       "[0, 1000, 5], [1, 0, 5], [2, 10], [3, 20], [4, 30]", "", join({kBase0, {97, 98, 99, 109}}),
       {{0, 1000, 1}, {1, 0, 1}, {2, 15, 1}, {3, 3704, 1}, {4, 1017, 1}, {5, 57, 1},
        {98, 10, 1}, {99, 20, 1}, {97, 30, 1}},
       {{90, {1000}}, {91, {4096}}}},
      {"oct98: a refused E0 abandons the group with its appends", "tgr_oct98",
       "[0, 1000], [1, 2000]", "", {1}, {}, {{90, {}}, {91, {}}}},
  };
  for (const HandlerCase& c : cases) run_case(c);
}

TEST(HandlersTgr, RgateScanChoosesTheGatingValuePerRgate) {
  // rgate 1 names parameter 7 with no rgate before it: skipped. rgate 2 gates on E1 (gv 1).
  // rgate 3 names parameter 9 and keeps rgate 2's gating value (E1, seen in vector 9's channels).
  // rgate 4 is not in use: it neither prints nor passes a gating value on.
  HandlerCase c = {"oct99 rgates", "tgr_oct99", "[0, 1000], [1, 2000]",
                   "rgate 1 1 4095 7 0 20\nrgate 2 2000 2000 1 1 21\nrgate 3 2000 2000 9 2 22\n"
                   "rgate 4 0 0 8 3 23\n",
                   join({kBase0, {9, 20, 21, 22, 23}}),
                   {{0, 1000, 1}, {1, 2000, 1}, {2, 1999, 1}, {3, 4084, 1}, {4, 1023, 1}, {5, 2047, 1},
                    {21, 2000, 1}, {22, 1999, 1}}};
  const std::string out = run_case(c);
  // Printed on the console once per offending rgate and group.
  size_t n = 0;
  for (size_t at = out.find(kModulus); at != std::string::npos; at = out.find(kModulus, at + 1)) ++n;
  EXPECT_EQ(n, 2u);
}

TEST(HandlersTgr, RgateScanInTagGroupsComparesTheSourceWithTheBase) {
  // Tag 1: base 10. xv 10 is E0 of that group; xv 0 (base 0's E0) does not match.
  run_case({"oct99 rgates at base 10", "tgr_oct99", "[0, 100, 1], [1, 200, 1]",
            "rgate 1 100 100 0 10 20\nrgate 2 0 4095 0 0 21\n", join({kBase10, {0, 20, 21}}),
            {{10, 100, 1}, {11, 200, 1}, {12, 193, 1}, {13, 1446, 1}, {14, 86, 1}, {15, 214, 1},
             {20, 100, 1}}});
}

}  // namespace
}  // namespace daq::test
