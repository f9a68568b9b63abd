// The tunnel's Li-glass experiments (t13jul99, t10may00): an ADC 0, 1, 2 triple in tag groups.
// The two members differ only in the bases whose ADC 1 histogram, when refused, drops the group.
#include "acq/handler_kit.h"
#include "acq/handlers.h"

namespace daq {

namespace {

struct TunnelMember {
  uint16_t strict_bases;  // bit b / 10: a refused H(b + 1, E1) abandons the group
};

constexpr uint16_t bases(std::initializer_list<int> list) {
  uint16_t bits = 0;
  for (int b : list) bits |= static_cast<uint16_t>(1u << (b / 10));
  return bits;
}

constexpr TunnelMember kJul99 = {bases({70, 80})};
constexpr TunnelMember kMay00 = {bases({20, 40, 50, 70, 80})};

constexpr Singles kTunnelSingles = singles({{3, 99}, {4, 98}});
constexpr TagGroup kTunnelTags[] = {{0, 0},   {1, 10},  {2, 20},  {4, 30}, {8, 40},
                                    {16, 50}, {32, 60}, {64, 70}, {128, 80}};
constexpr TagGroups kTunnelTagGroups = {kTunnelTags, 0x0FFF, 89, 90};

void count_triple(Daq& d, const TunnelMember& m, const Group& g, int b) {
  const uint16_t e0 = g.value[0], e1 = g.value[1], e2 = g.value[2];
  const bool strict = (m.strict_bases >> (b / 10)) & 1;
  if (histogram_value(d, b + 1, e1) && strict) return;
  histogram_value(d, b, e0);
  histogram_value(d, b + 2, e2);
  histogram_value(d, b + 3, pair_index(e0, e1));
  histogram_value(d, b + 4, pair_index(e0, e2));
  histogram_value(d, b + 5, pair_index(e1, e2));
  append_event(d, 100, g.word[0]);
  append_event(d, 101, g.word[1]);
  append_event(d, 102, g.word[2]);
  append_event(d, 103, g.tag);
}

void tunnel_handler(Daq& d, const TunnelMember& m) {
  tagged_group_handler(
      d, &kTunnelTagGroups, 2, [&](const Event& e) { return send_single(d, kTunnelSingles, e); },
      [&](const Group& g, int b) { count_triple(d, m, g, b); });
}

}  // namespace

void handler_t13jul99(Daq& d) { tunnel_handler(d, kJul99); }
void handler_t10may00(Daq& d) { tunnel_handler(d, kMay00); }

}  // namespace daq
