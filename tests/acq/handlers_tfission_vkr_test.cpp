// tfission (a fission triple and tagged pairs, a broken triple's event left to the other rules) and
// vkr99 (a chain of four with an optional fifth, histograms chosen by the flags).
#include "tests/acq/handlers_fixture.h"

namespace daq::test {
namespace {

// Both ends are included, so range(10, 17) gives eight vectors; a last below first gives none.
std::vector<int> range(int first, int last) {
  std::vector<int> v;
  for (int i = first; i <= last; ++i) v.push_back(i);
  return v;
}

// E0 100 and E1 200 with tag 1. Vector 12 is the pair map, 200 / 64 * 64 + 100 / 64 = 193, and
// 1446 in vector 13 equals ((4095 - 200)^2 / 1024) * 100 / 1024 with each division truncated.
const std::vector<Count> kPairAtBase10 = {{10, 100, 1}, {11, 200, 1}, {12, 193, 1},  {13, 1446, 1},
                                         {14, 100, 1}, {15, 200, 1}, {16, 612, 1}, {17, 2504, 1}};

TEST(HandlersTfission, Cases) {
  // 2959 is the map of ADC 2 against ADC 4: 3000 / 64 = 46 and 1000 / 64 = 15 give 46 * 64 + 15.
  // The entry in vector 50 is the copy made by rgate 1, whose limits admit E4 = 3000 only.
  std::vector<Count> triple = {{80, 1000, 1}, {81, 2000, 1}, {82, 3000, 1}, {83, 2959, 1}, {50, 2959, 1}};
  std::vector<Count> broken = kPairAtBase10;
  // The row breaks two triples: ADC 0 ends the first and starts the pair, then ADC 5 ends the one
  // begun by [2, 5] and is counted as a single.
  broken.push_back({99, 7, 1});
  std::vector<int> pair_and_singles = range(10, 17);
  // Vectors 80 and 81 are routed but expect nothing, which shows that a broken triple leaves no
  // partial counts.
  for (int v : {80, 81, 98, 99, 109}) pair_and_singles.push_back(v);
  const HandlerCase cases[] = {
      {"the triple 2, 3, 4 gated by its E4 in the rgates (f at 83 routed, 82 not a parameter)", "tfission",
       "[2, 1000], [3, 2000], [4, 3000]", "rgate 1 3000 3000 4 83 50\nrgate 2 0 4095 4 82 51\n",
       {4, 50, 51, 80, 81, 82, 83}, triple},
      {"a broken triple hands its event to the other rules: here a tagged pair", "tfission",
       "[2, 1000], [3, 2000], [0, 100, 1], [1, 200, 1], [2, 5], [5, 7]", "", pair_and_singles, broken,
       {{90, {100}}, {91, {4296}}, {92, {1}}}},
      {"the pair's rgate scan gates on g (vector 3 channels) over E0, E1 and p", "tfission",
       "[0, 100, 1], [1, 200, 1]", "rgate 1 1446 1446 3 12 60\n", [] {
         auto v = range(10, 17);
         v.push_back(3);
         v.push_back(60);
         return v;
       }(),
       [] {
         auto c = kPairAtBase10;
         // The gate tests g = 1446, but what is copied to vector 60 is the source, p = 193 from
         // vector 12.
         c.push_back({60, 193, 1});
         return c;
       }()},
      {"the event a broken triple leaves is not a triple's start again: the second ADC 2 and the 3 and 4 "
       "after it are dropped", "tfission", "[2, 1000, 0], [2, 1100, 0], [3, 1200, 0], [4, 1300, 0], [5, 0, 0]",
       "rgate 1 0 4095 4 80 140\n", {80, 81, 82, 83, 99, 140}, {{99, 0, 1}}},
      {"unknown tag 3 in 109, base 100; ADC 6 single", "tfission", "[0, 100, 3], [1, 200, 3], [6, 9]", "",
       {100, 101, 109, 98}, {{100, 100, 1}, {101, 200, 1}, {109, 3, 1}, {98, 9, 1}}},
  };
  for (const HandlerCase& c : cases) run_case(c);
}

TEST(HandlersVkr, Cases) {
  const std::string chain = "[0, 100, 3], [1, 200, 3], [2, 300, 3], [3, 400, 3]";
  const std::vector<Count> values = {{10, 100, 1}, {11, 200, 1}, {12, 300, 1}, {13, 400, 1}, {14, 1998, 1}};
  // Maps with the later ADC on the slow axis: E0 with E1 (3 * 64 + 1), E0 with E2 (4 * 64 + 1) and
  // E1 with E3 (6 * 64 + 3).
  const std::vector<Count> maps = {{15, 193, 1}, {16, 257, 1}, {17, 387, 1}};
  auto all = [&](std::initializer_list<Count> e4) {
    std::vector<Count> c = values;
    c.insert(c.end(), maps.begin(), maps.end());
    c.insert(c.end(), e4);
    return c;
  };
  // Tag 3 selects base 10 and tag 7 base 20. At base 20 the values need flag bits 0 and 1 and the
  // maps bits 2 and 3, so flags 1 counts nothing there, yet the tag is still appended to vector
  // 105. Appended energies carry the ADC number above bit 11: 500 from ADC 4 becomes 4 * 4096 +
  // 500 = 16884, while a missing ADC 4 appends a plain 0.
  const HandlerCase cases[] = {
      {"flags 5 at base 10: values and maps, with ADC 4", "vkr99", chain + ", [4, 500, 3]", "flags 5\n",
       range(10, 19), all({{18, 500, 1}, {19, 449, 1}}),
       {{100, {100}}, {101, {4296}}, {102, {8492}}, {103, {12688}}, {104, {16884}}, {105, {3}}}},
      {"without ADC 4: E4 = 0 and an ADC 5 after the chain is a single", "vkr99", chain + ", [5, 77]",
       "flags 5\n", [] {
         auto v = range(10, 19);
         // Vector 98 takes the ADC 5 event that was read in the place of ADC 4 and handed on to
         // the singles.
         v.push_back(98);
         return v;
       }(),
       all({{18, 0, 1}, {19, 1, 1}, {98, 77, 1}}), {{104, {0}}}},
      // The optional fifth read takes the second chain's ADC 0, which is then lost.
      {"flags 1 at base 20 needs bit 1 too", "vkr99",
       "[0, 1, 7], [1, 2, 7], [2, 3, 7], [3, 4, 7], [0, 1, 7], [1, 2, 7], [2, 3, 7], [3, 4, 7]", "flags 1\n",
       range(20, 29), {}, {{105, {7}}}},
      {"flags 3 at base 20: the values", "vkr99", "[0, 1, 7], [1, 2, 7], [2, 3, 7], [3, 4, 7]", "flags 3\n",
       range(20, 29), {{20, 1, 1}, {21, 2, 1}, {22, 3, 1}, {23, 4, 1}, {24, 2047, 1}, {28, 0, 1}}},
      {"flags 12 at base 20: only the maps", "vkr99", "[0, 1, 7], [1, 2, 7], [2, 3, 7], [3, 4, 7]", "flags 12\n",
       range(20, 29), {{25, 0, 1}, {26, 0, 1}, {27, 0, 1}, {29, 0, 1}}},
      {"unknown tag: counted in 89 and the event dropped; singles 5 and 6", "vkr99",
       "[0, 1, 1], [1, 2, 1], [2, 3, 1], [3, 4, 1], [5, 8], [6, 9]", "flags 15\n", {0, 1, 89, 98, 99},
       {{89, 1, 4}, {98, 8, 1}, {99, 9, 1}}, {{100, {}}}},
  };
  for (const HandlerCase& c : cases) run_case(c);
}

}  // namespace
}  // namespace daq::test
