// Hallvard's B17 experiments. hallvard (May 1998): an ADC 0, 1, 2 triple in tag groups with a
// mean, a time-walk gate value and twelve parameters for the rgates. hallv99 (Feb 1999): two
// groups without tags, and a broken group ends the interrupt, leaving the FIFO's rest for the
// next one.
#include "acq/handler_kit.h"
#include "acq/handlers.h"

namespace daq {

namespace {

constexpr Singles kHallvardSingles = singles({{3, 99}, {4, 98}, {5, 97}});
constexpr TagGroup kHallvardTags[] = {{0, 0}, {1, 20}, {2, 40}, {4, 60}, {8, 80}};
constexpr TagGroups kHallvardTagGroups = {kHallvardTags, 0x0FFF, 120, 100};

// Counts value in first_vector + k for each gate k = 1 to 5 that holds the gate value g in
// vector 5's channels.
void count_gated(Daq& d, uint16_t g, int first_vector, uint16_t value) {
  for (int k = 1; k <= 5; ++k)
    if (in_gate(d, k, 5, g)) histogram_value(d, first_vector + k, value);
}

void count_hallvard(Daq& d, const RgatePlan& plan, const Group& grp, int b) {
  const uint16_t e0 = grp.value[0], e1 = grp.value[1], e2 = grp.value[2];
  if (histogram_value(d, b, e0) || histogram_value(d, b + 1, e1)) return;
  const uint16_t m = mean16(e0, e2);
  const uint16_t g = static_cast<uint16_t>(time_walk(d.acq.t0, m, e1, 12) & 0x0FFF);
  RgateParams p;
  p.base = static_cast<uint16_t>(b);
  p.set(0, e0);
  p.set(1, e1);
  p.set(2, pair_index(e0, e1));
  p.set(3, e2);
  p.set(4, pair_index(e2, e0));
  p.set(5, m);
  p.set(6, pair_index(e2, m));
  p.set(7, g);
  p.set(8, pair_index(g, e1));
  p.set(9, pair_index(e0, e2));
  p.set(10, pair_index(m, e1));
  p.set(11, pair_index(e2, e1));
  for (int j = 2; j < 12; ++j) histogram_value(d, b + j, p.value[j]);
  rgate_scan(plan, p, g);
  if (b == 20) count_gated(d, g, 124, e0);
  append_event(d, 90, grp.word[0]);
  append_event(d, 91, grp.word[1]);
  append_event(d, 92, grp.word[2]);
  append_event(d, 93, grp.tag);
}

constexpr Singles kHallv99Singles = singles({{5, 20}, {6, 21}});

void count_hallv99_triple(Daq& d, const Group& grp) {
  const uint16_t e0 = grp.value[0], e1 = grp.value[1], e2 = grp.value[2];
  if (histogram_value(d, 0, e0) || histogram_value(d, 1, e1) || histogram_value(d, 2, e2))
    return;
  histogram_value(d, 3, pair_index(e1, e0));
  const uint16_t m = mean16(e1, e2);
  histogram_value(d, 4, pair_index(m, e0));
  const uint16_t g = static_cast<uint16_t>(time_walk(d.acq.t0, m, e0, 10) & 0x0FFF);
  histogram_value(d, 5, g);
  append_event(d, 30, grp.word[1]);
  append_event(d, 31, grp.word[2]);
  append_event(d, 32, grp.word[0]);
  count_gated(d, g, 24, e1);
  if (histogram_value(d, 6, e1) || histogram_value(d, 7, e0)) return;
  histogram_value(d, 8, channel_pair(channel_of(d, 7, e0), channel_of(d, 6, e1)));
  histogram_value(d, 9, channel_pair(channel_of(d, 6, e1), channel_of(d, 7, e0)));
}

void count_hallv99_pair(Daq& d, const Group& grp) {
  const uint16_t e3 = grp.value[3], e4 = grp.value[4];
  if (histogram_value(d, 10, e3) || histogram_value(d, 11, e4)) return;
  histogram_value(d, 12, pair_index(e4, e3));
  append_event(d, 30, grp.word[3]);
  append_event(d, 31, grp.word[4]);
  append_event(d, 32, 4095);
}

// One event of hallv99 and the rest of its group; false ends the interrupt.
bool take_hallv99_event(Daq& d, Event& e) {
  if (send_single(d, kHallv99Singles, e)) return true;
  if (e.adc != 0 && e.adc != 3) return false;  // ADC 1, 2, 4 or 7 outside a group
  Group g;
  const int first = e.adc;
  if (read_chain(d, EventFormat::k8Adc, g, e, first, first == 0 ? 2 : 4) != Chain::complete)
    return false;
  if (first == 0)
    count_hallv99_triple(d, g);
  else
    count_hallv99_pair(d, g);
  return true;
}

}  // namespace

void handler_hallvard(Daq& d) {
  RgatePlan plan;
  plan_rgates(d, plan, 12);
  tagged_group_handler(
      d, &kHallvardTagGroups, 2,
      [&](const Event& e) { return send_single(d, kHallvardSingles, e); },
      [&](const Group& g, int b) { count_hallvard(d, plan, g, b); });
}

void handler_hallv99(Daq& d) {
  if (!handler_entry(d)) return;
  Event e;
  while (next_event(d, EventFormat::k8Adc, e))
    if (!take_hallv99_event(d, e)) break;
  end_of_interrupt(d);
}

}  // namespace daq
