// The rgate scan shared by the FIFO event handlers.
#include <cstdio>

#include "acq/handler_kit.h"

namespace daq {

namespace {

// in_rgate for a planned rgate (its number is within highest_rgate by construction): the
// channel of the gating value in gv's array, as channel_of finds it, inside the window.
inline bool inside(const PlannedRgate& r, uint16_t gating) {
  if (!r.gate_routed) return false;
  const int16_t shifted = static_cast<int16_t>(static_cast<int16_t>(gating) >> r.gate_shift);
  const uint16_t u = static_cast<uint16_t>(shifted);
  if (u < r.gate_lld || u > r.gate_uld) return false;
  const int16_t ch = static_cast<int16_t>(shifted - static_cast<int16_t>(r.gate_offset));
  if (ch >= r.gate_length || ch == -1) return false;
  return r.lld <= static_cast<uint16_t>(ch) && static_cast<uint16_t>(ch) <= r.uld;
}

// The list index of the rgate's source in p, or -1 when p has no parameter at xv.
inline int source_of(const PlannedRgate& r, const RgateParams& p) {
  const uint16_t j = static_cast<uint16_t>(r.xv - p.base);
  return j < p.count && ((p.present >> j) & 1) ? j : -1;
}

}  // namespace

void plan_rgates(Daq& d, RgatePlan& plan, int list_length) {
  const Routing& routing = d.routing;
  plan.count = 0;
  plan.modulus_errors = 0;
  int8_t gating = -1;
  for (int i = 1; i <= routing.highest_rgate && i < kRgates; ++i) {
    const RgateEntry& r = routing.rgate_table[i];
    if (!r.in_use()) continue;
    const int k = r.gv % 10;
    if (k < list_length)
      gating = static_cast<int8_t>(k);
    else
      ++plan.modulus_errors;
    PlannedRgate& p = plan.rgate[plan.count++];
    p = {r.xv, r.lld, r.uld, gating, false, 0, 0, 0, 0, 0, routed_array(d, r.dv)};
    if (const ArrayDescriptor* g = routed_array(d, r.gv)) {
      p.gate_routed = true;
      p.gate_shift = g->shift < 16 ? g->shift : 15;
      p.gate_lld = g->lld;
      p.gate_uld = g->uld;
      p.gate_offset = g->offset;
      p.gate_length = g->length;
    }
  }
}

void rgate_scan(const RgatePlan& plan, const RgateParams& p, uint16_t gating) {
  for (int n = 0; n < plan.count; ++n) {
    const PlannedRgate& r = plan.rgate[n];
    const int j = source_of(r, p);
    if (j >= 0 && inside(r, gating)) histogram_into(r.destination, p.value[j]);
  }
}

void rgate_scan_by_modulus(Daq& d, const RgatePlan& plan, const RgateParams& p) {
  for (int n = 0; n < plan.modulus_errors; ++n) std::fputs("\nERROR(int8): modulus error.\n", d.console_out());
  for (int n = 0; n < plan.count; ++n) {
    const PlannedRgate& r = plan.rgate[n];
    const int j = source_of(r, p);
    if (j >= 0 && r.gating >= 0 && inside(r, p.value[r.gating])) histogram_into(r.destination, p.value[j]);
  }
}

}  // namespace daq
