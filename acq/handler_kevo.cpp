// The KEVO V4 experiment (kevov4s8 for the 8 ADC system, kevov4s4 for the 4 ADC system; both
// read the 8-ADC event format): an ADC 0, 1, 2 triple with its pair maps and a channel pair, in
// tag groups. The two members share the parameters and differ in their tag groups, their
// singles and the tag word they append.
#include "acq/handler_kit.h"
#include "acq/handlers.h"

namespace daq {

namespace {

struct KevoMember {
  TagGroups tags;
  bool singles;           // kevov4s8's singles of ADCs 3, 4 and 5
  bool append_tag_power;  // A(143, 2^(T AND 15)) instead of A(143, T)
};

constexpr TagGroup kS8Tags[] = {{0, 0},    {1, 10},   {2, 20},   {4, 30},
                                {8, 40},   {16, 50},  {32, 60},  {64, 70},
                                {128, 80}, {256, 90}, {512, 100}, {1024, 110}};
constexpr TagGroup kS4Tags[] = {{0, 10}, {1, 20}, {2, 30}, {3, 40}, {4, 50}};

constexpr KevoMember kS8 = {{kS8Tags, 0x0FFF, 130, 120}, true, false};
constexpr KevoMember kS4 = {{kS4Tags, 15, 130, 120}, false, true};

constexpr Singles kS8Singles = singles({{3, 131, 132}, {4, 133, 134}, {5, 135, 136}});

// kevov4s8's singles; ADC 4 is also mapped against the last ADC 3 value of this interrupt.
bool send_s8_single(Daq& d, const Event& e, uint16_t& last_adc3) {
  if (!send_single(d, kS8Singles, e)) return false;
  if (e.adc == 3) last_adc3 = e.value;
  if (e.adc == 4) {
    const uint32_t p = pair_index(last_adc3, e.value);
    histogram_value(d, 137, p);
    histogram_value(d, 138, p);
  }
  return true;
}

void count_triple(Daq& d, const KevoMember& m, const Group& g, int b) {
  append_event(d, 140, g.word[0]);
  append_event(d, 141, g.word[1]);
  append_event(d, 142, g.word[2]);
  append_event(d, 143, m.append_tag_power ? shl16(1, g.tag & 15) : g.tag);
  const uint16_t e0 = g.value[0], e1 = g.value[1], e2 = g.value[2];
  if (histogram_value(d, b, e0) || histogram_value(d, b + 1, e1) ||
      histogram_value(d, b + 2, e2))
    return;
  histogram_value(d, b + 3, pair_index(e0, e2));
  histogram_value(d, b + 4, pair_index(e1, e2));
  histogram_value(d, b + 5, pair_index(e0, e1));
  if (histogram_value(d, b + 6, e0) || histogram_value(d, b + 7, e1)) return;
  histogram_value(d, b + 8, channel_pair(channel_of(d, b + 7, e1), channel_of(d, b + 6, e0)));
}

void kevo_handler(Daq& d, const KevoMember& m) {
  uint16_t last_adc3 = 0;  // remembered within one interrupt only
  tagged_group_handler(
      d, &m.tags, 2, [&](const Event& e) { return m.singles && send_s8_single(d, e, last_adc3); },
      [&](const Group& g, int b) { count_triple(d, m, g, b); });
}

}  // namespace

void handler_kevov4s8(Daq& d) { kevo_handler(d, kS8); }
void handler_kevov4s4(Daq& d) { kevo_handler(d, kS4); }

}  // namespace daq
