// The V-Kr 1999 experiment (vkr99): an ADC 0 to 3 chain with an optional ADC 4, in tag groups;
// the flags choose which of the groups' histograms are filled.
#include "acq/handler_kit.h"
#include "acq/handlers.h"

namespace daq {

namespace {

constexpr Singles kSingles = singles({{5, 98}, {6, 99}});
constexpr TagGroup kTags[] = {{0, 0},   {3, 10},  {7, 20},  {11, 30},
                              {12, 40}, {13, 50}, {14, 60}, {15, 70}};
constexpr TagGroups kTagGroups = {kTags, 0x0FFF, 89, kDropEvent};

// The optional fifth event: ADC 4 joins the group; ADC 5 or 6 is a single, anything else is lost.
void read_optional_adc4(Daq& d, Group& g) {
  Event e;
  if (!next_event(d, EventFormat::k8Adc, e)) return;
  if (e.adc == 4)
    g.take(e);
  else
    send_single(d, kSingles, e);
}

// Options of flags: bit 0 the values, bit 2 the pair maps; bits 1 and 3 extend them from the
// bases 10 and 40 to every base.
bool option(uint16_t flags, int b, int on_bit, int all_bit) {
  return ((flags >> on_bit) & 1) && (b == 10 || b == 40 || ((flags >> all_bit) & 1));
}

void count_group(Daq& d, Group& g, int b) {
  read_optional_adc4(d, g);
  const uint16_t e0 = g.value[0], e1 = g.value[1], e2 = g.value[2], e3 = g.value[3],
                 e4 = g.value[4];
  const uint16_t flags = d.acq.flags;
  if (option(flags, b, 0, 1)) {
    histogram_value(d, b, e0);
    histogram_value(d, b + 1, e1);
    histogram_value(d, b + 2, e2);
    histogram_value(d, b + 3, e3);
    histogram_value(d, b + 4, static_cast<uint16_t>(e2 - e3 + 4096) >> 1);
    histogram_value(d, b + 8, e4);
  }
  if (option(flags, b, 2, 3)) {
    histogram_value(d, b + 5, pair_index(e0, e1));
    histogram_value(d, b + 6, pair_index(e0, e2));
    histogram_value(d, b + 7, pair_index(e1, e3));
    histogram_value(d, b + 9, pair_index(e0, e4));
  }
  for (int adc = 0; adc <= 4; ++adc) append_event(d, 100 + adc, g.word[adc]);
  append_event(d, 105, g.tag);
}

}  // namespace

void handler_vkr99(Daq& d) {
  tagged_group_handler(
      d, &kTagGroups, 3, [&](const Event& e) { return send_single(d, kSingles, e); },
      [&](const Group& g, int b) {
        Group full = g;
        count_group(d, full, b);
      });
}

}  // namespace daq
