// hallvard and hallv99: triples with a mean and a time-walk gate value, gated copies, the rgate
// scan over twelve parameters; hallv99's second group and its end of interrupt on a broken one.
#include "acq/event_ports.h"
#include "acq/handlers.h"
#include "tests/acq/handlers_fixture.h"

namespace daq::test {
namespace {

std::vector<int> range(int first, int last) {
  std::vector<int> v;
  for (int i = first; i <= last; ++i) v.push_back(i);
  return v;
}

TEST(HandlersHallvard, Cases) {
  // E0 1000, E1 2000, E2 3000 with T0 4095: m = 2000, g = W(2000, 2000, 12) = 2091.
  const std::vector<Count> base20 = {
      {20, 1000, 1}, {21, 2000, 1}, {22, 1999, 1}, {23, 3000, 1}, {24, 1006, 1}, {25, 2000, 1},
      {26, 2030, 1}, {27, 2091, 1}, {28, 2016, 1}, {29, 2959, 1}, {30, 2015, 1}, {31, 2030, 1}};
  std::vector<Count> gated = base20;
  gated.push_back({126, 1000, 1});  // gate 2 holds g in vector 5's channels
  gated.push_back({40, 2091, 1});   // rgate 1 routes g (b + 7) into 40
  std::vector<int> routed = range(20, 31);
  for (int v : {5, 40, 125, 126, 127}) routed.push_back(v);

  const HandlerCase cases[] = {
      {"hallvard: tag 1 is base 20 with gates and rgates", "hallvard", "[0, 1000, 1], [1, 2000, 1], [2, 3000, 1]",
       "gate 2 2000 2100\nrgate 1 2091 2091 5 27 40\nrgate 2 2091 2091 5 20 41\n", routed, gated,
       {{90, {1000}}, {91, {6096}}, {92, {11192}}, {93, {1}}}},
      {"hallvard: the gated copies only at base 20", "hallvard", "[0, 1000, 4], [1, 2000, 4], [2, 3000, 4]",
       "gate 2 2000 2100\n", {5, 60, 125, 126, 127}, {{60, 1000, 1}}},
      {"hallvard: unknown tag 16 in 120, base 100; singles 3, 4, 5", "hallvard",
       "[0, 1000, 16], [1, 2000, 16], [2, 3000, 16], [3, 1], [4, 2], [5, 3]", "",
       {100, 101, 111, 120, 97, 98, 99}, {{100, 1000, 1}, {101, 2000, 1}, {111, 2030, 1}, {120, 16, 1}, {99, 1, 1}, {98, 2, 1}, {97, 3, 1}}},
      {"hallv99: both groups, gates on g", "hallv99", "[0, 1000], [1, 2000], [2, 3000], [3, 500], [4, 600], [5, 7], [6, 8]",
       "gate 3 2356 2356\n", range(0, 29),
       {{0, 1000, 1}, {1, 2000, 1}, {2, 3000, 1}, {3, 991, 1}, {4, 999, 1}, {5, 2356, 1}, {6, 2000, 1},
        {7, 1000, 1}, {8, 4048, 1}, {9, 2024, 1}, {27, 2000, 1}, {10, 500, 1}, {11, 600, 1}, {12, 457, 1},
        {20, 7, 1}, {21, 8, 1}},
       {{30, {6096, 12788}}, {31, {11192, 16984}}, {32, {1000, 4095}}}},
  };
  for (const HandlerCase& c : cases) run_case(c);
}

// hallv99 ends the interrupt on a broken group or a stray ADC 1, 2, 4 or 7, leaving the rest
// of the FIFO for the next interrupt.
TEST(HandlersHallvard, Hallv99EndsTheInterruptOnABrokenGroup) {
  struct Stream {
    const char* name;
    std::vector<std::pair<int, int>> events;
    size_t left;  // events still in the FIFO after one interrupt
  };
  const Stream streams[] = {
      {"ADC 0, 1 then ADC 3", {{0, 1}, {1, 2}, {3, 3}, {5, 4}, {5, 5}}, 2},
      {"ADC 3 then ADC 0", {{3, 1}, {0, 2}, {5, 3}}, 1},
      {"stray ADC 4", {{5, 1}, {4, 2}, {5, 3}, {6, 4}}, 2},
      {"stray ADC 7", {{7, 1}, {5, 2}}, 1},
  };
  for (const Stream& s : streams) {
    LabDaq t("", "define a 4096\nvector 20 a\nloadint hallv99\n");
    t.run();
    std::vector<std::string> log;
    PortRecorder pic(t.d.acq.pic, log);
    t.d.acq.ports.attach(0x20, 2, &pic);
    for (auto [adc, value] : s.events) t.lab().card().push(adc, value);
    t.d.acq.acquiring = true;
    handler_hallv99(t.d);
    EXPECT_EQ(t.lab().card().size(), s.left) << s.name;
    ASSERT_EQ(log.size(), 1u) << s.name;
    EXPECT_EQ(log[0], "out8 20=20") << s.name;
  }
}

}  // namespace
}  // namespace daq::test
