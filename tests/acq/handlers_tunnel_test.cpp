// t13jul99 and t10may00: ADC 0, 1, 2 triples in tag groups; the bases at which a refused ADC 1
// histogram drops the group differ between the two.
#include "tests/acq/handlers_fixture.h"

namespace daq::test {
namespace {

// Base b routed except b + 1, so that H(b + 1, E1) is refused.
std::vector<int> without_e1(int b) { return {b, b + 2, b + 3, b + 4, b + 5}; }

std::vector<Count> counted(int b) {
  return {{b, 100, 1}, {b + 2, 300, 1}, {b + 3, 193, 1}, {b + 4, 257, 1}, {b + 5, 259, 1}};
}

std::string triple(int tag) {
  const std::string t = std::to_string(tag);
  return "[0, 100, " + t + "], [1, 200, " + t + "], [2, 300, " + t + "]";
}

const std::vector<Buffer> kAppended(int tag) {
  return {{100, {100}}, {101, {4296}}, {102, {8492}}, {103, {static_cast<uint16_t>(tag)}}};
}
const std::vector<Buffer> kNothingAppended = {{100, {}}, {103, {}}};

TEST(HandlersTunnel, Cases) {
  const HandlerCase cases[] = {
      {"t13jul99: base 20 goes on without its E1", "t13jul99", triple(2), "", without_e1(20), counted(20),
       kAppended(2)},
      {"t10may00: base 20 drops the group", "t10may00", triple(2), "", without_e1(20), {}, kNothingAppended},
      {"t13jul99: base 70 drops the group", "t13jul99", triple(64), "", without_e1(70), {}, kNothingAppended},
      {"t10may00: base 30 goes on", "t10may00", triple(4), "", without_e1(30), counted(30), kAppended(4)},
      {"t10may00: base 60 goes on, base 80 drops", "t10may00", triple(32) + ", " + triple(128), "",
       {60, 62, 63, 64, 65, 80, 82, 83, 84, 85}, counted(60)},
      {"t13jul99: the whole triple with E1, unknown tag 3 in 89 and base 90", "t13jul99", triple(3), "",
       {89, 90, 91, 92, 93, 94, 95},
       {{89, 3, 1}, {90, 100, 1}, {91, 200, 1}, {92, 300, 1}, {93, 193, 1}, {94, 257, 1}, {95, 259, 1}},
       kAppended(3)},
      {"t10may00: singles ADC 3 -> 99, 4 -> 98; ADC 5 dropped", "t10may00", "[3, 7], [4, 8], [5, 9]", "",
       {98, 99, 5, 89}, {{99, 7, 1}, {98, 8, 1}}},
  };
  for (const HandlerCase& c : cases) run_case(c);
}

}  // namespace
}  // namespace daq::test
