// pxr1 and pxr2 on the 4-ADC system, and met27aug with its lookup table.
#include "tests/acq/handlers_fixture.h"

namespace daq::test {
namespace {

TEST(HandlersPxr, Cases) {
  const HandlerCase cases[] = {
      {"pxr1: the chain counted as it comes, gated copies for gate 1", "pxr1",
       "[0, 1000], [1, 2000], [2, 3000]", "gate 0 3000 3000\ngate 1 1000 1000\ngate 3 0 4095\n",
       {0, 1, 2, 3, 4, 10, 11, 12, 13, 14, 15},
       {{0, 1000, 1}, {1, 2000, 1}, {2, 3000, 1}, {3, 2959, 1}, {4, 2975, 1}, {10, 1000, 1}, {11, 2000, 1},
        {14, 1000, 1}, {15, 2000, 1}}},
      {"pxr1: a partial chain keeps what it counted; the mismatch is lost; a lone ADC 1 counts",
       "pxr1", "[0, 10], [2, 20], [1, 50], [3, 60], [0, 11], [1, 12], [3, 13]", "", {0, 1, 2, 3, 4},
       {{0, 10, 1}, {1, 50, 1}, {0, 11, 1}, {1, 12, 1}}},
      {"pxr2: ADC 0 and the event after it", "pxr2", "[0, 100], [2, 200], [0, 300], [1, 400], [3, 5], [0, 6]",
       "", {0, 1, 2}, {{0, 100, 1}, {1, 200, 1}, {0, 300, 1}, {2, 35, 1}, {0, 6, 1}}},
  };
  for (const HandlerCase& c : cases) run_case(c, "4adc");
}

// met27aug's mass parameter needs the lookup word of E0 in vector 90's array; the table is
// loaded between setting up and starting.
struct MetCase {
  const char* name;
  const char* events;
  int table_length;  // 0: vector 90 not routed
  std::vector<std::pair<int, uint16_t>> table;
  std::vector<Count> counts;
};

TEST(HandlersMet, Cases) {
  // E0 500 with L 1000, E1 1000, T0 4095: g = (1000 - 4095000) / 430 = -9520, h = 1812.
  // With L 2000 h is 7253, limited to 4095.
  const std::vector<Count> pair = {{0, 500, 1}, {1, 1000, 1}, {2, 967, 1}};
  auto with = [&](std::initializer_list<Count> more) {
    std::vector<Count> c = pair;
    c.insert(c.end(), more);
    return c;
  };
  const MetCase cases[] = {
      {"the mass parameter, and its copy inside rgates 0 and 1", "[0, 500], [1, 1000]", 4096, {{500, 1000}},
       with({{6, 1812, 1}, {7, 1812, 1}})},
      {"limited to 4095", "[0, 500], [1, 1000]", 4096, {{500, 2000}}, with({{6, 4095, 1}, {7, 4095, 1}})},
      {"vector 90 not routed: nothing from the mass rule", "[0, 500], [1, 1000]", 0, {}, pair},
      {"a table shorter than E0: nothing from the mass rule", "[0, 500], [1, 1000]", 500, {}, pair},
      {"a second ADC 0 starts a new pair; an ADC 3 in its place is a single", "[0, 7], [0, 500], [1, 1000], [0, 8], [3, 9]",
       4096, {{500, 1000}}, with({{0, 7, 1}, {0, 8, 1}, {3, 9, 1}, {6, 1812, 1}, {7, 1812, 1}})},
  };
  for (const MetCase& c : cases) {
    std::string setup;
    for (int v : {0, 1, 2, 3, 6, 7}) setup += "define h" + std::to_string(v) + " 4096\nvector " + std::to_string(v) + " h" + std::to_string(v) + "\n";
    setup += "define e10 64 type 10\nvector 10 e10\ndefine e11 64 type 10\nvector 11 e11\n";
    if (c.table_length) setup += "define table " + std::to_string(c.table_length) + "\nvector 90 table\n";
    setup += "rgate 0 500 500 0 0 0\nrgate 1 1000 1000 1 1 1\nloadint met27aug\n";
    LabDaq t(lab_with_events(c.events), setup);
    t.run();
    if (ArrayDescriptor* table = routed_array(t.d, 90))
      for (auto [index, word] : c.table) table->data[index] = word;
    t.run("a\ns\n");
    EXPECT_EQ(counts_of(t.d, {0, 1, 2, 3, 6, 7}), sorted(c.counts)) << c.name;
    // The appends do not depend on the table.
    EXPECT_EQ(buffer_of(t.d, 10), std::vector<uint16_t>{500}) << c.name;
    EXPECT_EQ(buffer_of(t.d, 11), std::vector<uint16_t>{5096}) << c.name;
  }
}

}  // namespace
}  // namespace daq::test
