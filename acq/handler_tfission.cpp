// The tunnel fission experiment (tfission, June 1998): a fission triple of ADCs 2, 3, 4 gated by
// its ADC 4 value, and a tagged ADC 0, 1 pair with its time-walk gate value and channel pairs.
// When the triple's chain breaks, the event in hand is examined by the other rules (the
// singles and the tag group), never by the triple's rule again.
#include "acq/handler_kit.h"
#include "acq/handlers.h"

namespace daq {

namespace {

constexpr Singles kSingles = singles({{5, 99}, {6, 98}});
constexpr TagGroup kTags[] = {{0, 0},   {1, 10},  {2, 20},  {4, 30},
                              {8, 40}, {16, 50}, {32, 60}, {64, 70}};
constexpr TagGroups kTagGroups = {kTags, 0x0FFF, 109, 100};

void count_fission(Daq& d, const RgatePlan& plan, const Group& grp) {
  const uint16_t e2 = grp.value[2], e3 = grp.value[3], e4 = grp.value[4];
  if (histogram_value(d, 80, e2) || histogram_value(d, 81, e3) || histogram_value(d, 82, e4))
    return;
  const uint32_t f = pair_index(e2, e4);
  histogram_value(d, 83, f);
  RgateParams p;
  p.base = 80;
  p.set(0, e2);
  p.set(1, e3);
  p.set(3, f);
  rgate_scan(plan, p, e4);
}

void count_pair(Daq& d, const RgatePlan& plan, const Group& grp, int b) {
  const uint16_t e0 = grp.value[0], e1 = grp.value[1];
  if (histogram_value(d, b, e0) || histogram_value(d, b + 1, e1)) return;
  const uint32_t pair = pair_index(e0, e1);
  histogram_value(d, b + 2, pair);
  const uint16_t g = static_cast<uint16_t>(time_walk(d.acq.t0, e0, e1, 10) & 0x0FFF);
  histogram_value(d, b + 3, g);
  RgateParams p;
  p.base = static_cast<uint16_t>(b);
  p.set(0, e0);
  p.set(1, e1);
  p.set(2, pair);
  rgate_scan(plan, p, g);
  append_event(d, 90, grp.word[0]);
  append_event(d, 91, grp.word[1]);
  append_event(d, 92, grp.tag);
  if (histogram_value(d, b + 4, e0) || histogram_value(d, b + 5, e1)) return;
  histogram_value(d, b + 6, channel_pair(channel_of(d, b + 5, e1), channel_of(d, b + 4, e0)));
  histogram_value(d, b + 7, channel_pair(channel_of(d, b + 4, e0), channel_of(d, b + 5, e1)));
}

}  // namespace

void handler_tfission(Daq& d) {
  if (!handler_entry(d)) return;
  RgatePlan plan;
  plan_rgates(d, plan, 3);  // (both scans are given their gating value)
  Event e;
  bool held = false;  // e is an event a broken triple left to the other rules
  while (held || next_event(d, EventFormat::k8Adc, e)) {
    const bool left_by_triple = held;
    held = false;
    if (send_single(d, kSingles, e)) continue;
    Group g;
    if (e.adc == 2 && !left_by_triple) {
      const Chain c = read_chain(d, EventFormat::k8Adc, g, e, 2, 4);
      if (c == Chain::empty) break;
      if (c == Chain::complete) count_fission(d, plan, g);
      held = c == Chain::broken;
      continue;
    }
    const int b = tag_base(d, kTagGroups, e.tag);
    if (e.adc != 0) continue;
    g.tag = e.tag;
    const Chain c = read_chain(d, EventFormat::k8Adc, g, e, 0, 1);
    if (c == Chain::empty) break;
    if (c == Chain::complete) count_pair(d, plan, g, b);
  }
  end_of_interrupt(d);
}

}  // namespace daq
