// kevov4s8 and kevov4s4: ADC 0, 1, 2 triples in tag groups with pair maps and a channel pair;
// kevov4s8's singles, one of them mapped against the last ADC 3 value.
#include "acq/handlers.h"
#include "tests/acq/handlers_fixture.h"

namespace daq::test {
namespace {

// The nine consecutive vectors, b to b + 8, that one tag group fills; triple_100_200_300 gives
// their expected counts.
std::vector<int> base(int b) {
  std::vector<int> v;
  for (int j = 0; j <= 8; ++j) v.push_back(b + j);
  return v;
}

// b + 3 to b + 5 are 64 by 64 maps of value pairs, with channel (first / 64) + 64 * (second / 64)
// in whole numbers. 100, 200 and 300 give 1, 3 and 4, so the pairs land in 1 + 64 * 4 = 257, 3 +
// 64 * 4 = 259 and 1 + 64 * 3 = 193.
std::vector<Count> triple_100_200_300(int b) {
  return {{b, 100, 1},     {b + 1, 200, 1}, {b + 2, 300, 1}, {b + 3, 257, 1}, {b + 4, 259, 1},
          {b + 5, 193, 1}, {b + 6, 100, 1}, {b + 7, 200, 1}, {b + 8, 612, 1}};
}

std::vector<int> with(std::vector<int> v, std::initializer_list<int> more) {
  v.insert(v.end(), more);
  return v;
}

// The added counts may come in any order, because run_case sorts them, but two entries for the
// same channel would not be merged and the comparison would fail.
std::vector<Count> with(std::vector<Count> v, std::initializer_list<Count> more) {
  v.insert(v.end(), more);
  return v;
}

const std::string kTriple = "[0, 100, 1], [1, 200, 1], [2, 300, 1]";

TEST(HandlersKevo, Cases) {
  // Appended words carry the ADC number times 4096: 200 from ADC 1 is 4296 and 300 from ADC 2 is
  // 8492. Into vector 143, kevov4s8 appends the tag itself and kevov4s4 appends 2 to the power of
  // the tag, so tag 3 gives 8.
  const HandlerCase cases[] = {
      {"s8: tag 1 is base 10, the raw words and the tag appended", "kevov4s8", kTriple, "",
       with(base(10), {130}), triple_100_200_300(10),
       {{140, {100}}, {141, {4296}}, {142, {8492}}, {143, {1}}}},
      {"s4: tag 1 is base 20 and 2^1 is appended", "kevov4s4", kTriple, "", base(20),
       triple_100_200_300(20), {{143, {2}}}},
      {"s4: the tag is masked to 4 bits first (19 -> 3 -> base 40)", "kevov4s4",
       "[0, 100, 19], [1, 200, 19], [2, 300, 19]", "", base(40), triple_100_200_300(40), {{143, {8}}}},
      {"s8: unknown tag 3 counted in 130, base 120", "kevov4s8",
       "[0, 100, 3], [1, 200, 3], [2, 300, 3]", "", with(base(120), {130}),
       with(triple_100_200_300(120), {{130, 3, 1}})},
      {"s4: unknown tag counted whole in 130, base 120", "kevov4s4",
       "[0, 100, 21], [1, 200, 21], [2, 300, 21]", "", with(base(120), {130}),
       with(triple_100_200_300(120), {{130, 21, 1}})},
      {"s8: singles; ADC 4 mapped against the last ADC 3 value (0 before any)", "kevov4s8",
       "[4, 1000], [3, 50], [4, 60], [5, 70]", "", {131, 132, 133, 134, 135, 136, 137, 138},
       {{131, 50, 1}, {132, 50, 1}, {133, 1000, 1}, {134, 1000, 1}, {133, 60, 1}, {134, 60, 1},
        {135, 70, 1}, {136, 70, 1}, {137, 960, 1}, {138, 960, 1}, {137, 0, 1}, {138, 0, 1}}},
      {"s4: no singles", "kevov4s4", "[3, 50], [4, 60], [5, 70]", "", {131, 133, 135}, {}},
      {"s8: a broken triple loses the mismatching event too", "kevov4s8",
       "[0, 100, 1], [1, 200, 1], [3, 300, 1]", "", with(base(10), {131, 132}), {}, {{140, {}}}},
      {"s8: a refused E0 keeps the appends and stops the histograms", "kevov4s8", kTriple, "",
       {11, 12, 13, 14, 15, 16, 17, 18}, {}, {{140, {100}}, {143, {1}}}},
  };
  for (const HandlerCase& c : cases) run_case(c);
}

// kevov4s8 remembers the last ADC 3 value within one interrupt only.
TEST(HandlersKevo, LastAdc3StartsAtZeroInEachInterrupt) {
  LabDaq t("", "define m 4096\nvector 137 m\nloadint kevov4s8\n");
  t.run();
  // The flag is set by hand and the handler called directly, so that each call stands for exactly
  // one interrupt.
  t.d.acq.acquiring = true;
  EventCard& card = t.lab().card();
  card.push(3, 1000);
  card.push(4, 64);  // P(1000, 64) = 79
  handler_kevov4s8(t.d);
  card.push(4, 64);  // a new interrupt: P(0, 64) = 64
  handler_kevov4s8(t.d);
  // The two pairs must land in different channels. Had 1000 survived into the second call, channel
  // 79 would hold 2 and channel 64 nothing.
  EXPECT_EQ(counts_of(t.d, {137}), (std::vector<Count>{{137, 64, 1}, {137, 79, 1}}));
}

}  // namespace
}  // namespace daq::test
