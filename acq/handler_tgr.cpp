// Tobias Grell's B17 experiments (tgr_oct98, tgr_oct99): an ADC 0, 1 pair with its time-walk
// product and pair maps, routed further by the rgates with a gating value chosen per rgate.
#include "acq/handler_kit.h"
#include "acq/handlers.h"

namespace daq {

namespace {

struct TgrMember {
  Singles singles;
  const TagGroups* tags;  // null: base 0 and no tag histogram
  bool limit_walk;        // p3 limited to 4084 (else masked to 12 bits)
  bool append_tag;        // A(92, T)
  bool append_after_scan; // the appends come after the rgate scan, not before the histograms
};

constexpr TagGroup kOct99Tags[] = {{0, 0}, {1, 10}, {2, 20}, {4, 30}, {8, 40}, {16, 50}};
constexpr TagGroups kOct99TagGroups = {kOct99Tags, 0x0FFF, 109, 100};

constexpr TgrMember kOct98 = {
    .singles = singles({{2, 98}, {3, 99}, {4, 97}}),
    .tags = nullptr,
    .limit_walk = false,
    .append_tag = false,
    .append_after_scan = true,
};
constexpr TgrMember kOct99 = {
    .singles = singles({{2, 96}, {3, 97}, {4, 98}}),
    .tags = &kOct99TagGroups,
    .limit_walk = true,
    .append_tag = true,
    .append_after_scan = false,
};

void append_pair(Daq& d, const TgrMember& m, const Group& g) {
  append_event(d, 90, g.word[0]);
  append_event(d, 91, g.word[1]);
  if (m.append_tag) append_event(d, 92, g.tag);
}

uint16_t walk_parameter(Daq& d, const TgrMember& m, uint16_t e0, uint16_t e1) {
  uint32_t p3 = time_walk(d.acq.t0, e0, e1, 10);
  if (!m.limit_walk) return static_cast<uint16_t>(p3 & 0x0FFF);
  return p3 >= 4083 ? 4084 : static_cast<uint16_t>(p3);
}

void count_pair(Daq& d, const TgrMember& m, const RgatePlan& plan, const Group& g, int b) {
  const uint16_t e0 = g.value[0], e1 = g.value[1];
  if (!m.append_after_scan) append_pair(d, m, g);
  if (histogram_value(d, b, e0) || histogram_value(d, b + 1, e1)) return;
  RgateParams p;
  p.base = static_cast<uint16_t>(b);
  p.set(0, e0);
  p.set(1, e1);
  p.set(2, pair_index(e0, e1));
  p.set(3, walk_parameter(d, m, e0, e1));
  p.set(4, pair_index(p.value[3], e0));
  p.set(5, pair_index(p.value[3], e1));
  for (int j = 2; j < 6; ++j) histogram_value(d, b + j, p.value[j]);
  rgate_scan_by_modulus(d, plan, p);
  if (m.append_after_scan) append_pair(d, m, g);
}

void tgr_handler(Daq& d, const TgrMember& m) {
  RgatePlan plan;
  plan_rgates(d, plan, 6);
  tagged_group_handler(
      d, m.tags, 1, [&](const Event& e) { return send_single(d, m.singles, e); },
      [&](const Group& g, int b) { count_pair(d, m, plan, g, b); });
}

}  // namespace

void handler_tgr_oct98(Daq& d) { tgr_handler(d, kOct98); }
void handler_tgr_oct99(Daq& d) { tgr_handler(d, kOct99); }

}  // namespace daq
