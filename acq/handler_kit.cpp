// The rgate scan shared by the FIFO event handlers.
#include <cstdio>

#include "acq/handler_kit.h"

namespace daq {

namespace {

// Counts parameter xv of p in the rgate's dv when the gating value lies in the rgate's window.
void route_through(Daq& d, int i, const RgateEntry& r, const RgateParams& p, uint16_t gating) {
  const uint16_t j = static_cast<uint16_t>(r.xv - p.base);
  if (j >= p.count || !((p.present >> j) & 1)) return;
  if (in_rgate(d, i, r.gv, gating)) histogram_value(d, r.dv, p.value[j]);
}

}  // namespace

void rgate_scan(Daq& d, const RgateParams& p, uint16_t gating) {
  const Routing& routing = d.routing;
  for (int i = 1; i <= routing.highest_rgate && i < kRgates; ++i) {
    const RgateEntry& r = routing.rgate_table[i];
    if (r.in_use()) route_through(d, i, r, p, gating);
  }
}

void rgate_scan_by_modulus(Daq& d, const RgateParams& p) {
  const Routing& routing = d.routing;
  bool have_gating = false;
  uint16_t gating = 0;
  for (int i = 1; i <= routing.highest_rgate && i < kRgates; ++i) {
    const RgateEntry& r = routing.rgate_table[i];
    if (!r.in_use()) continue;
    const uint16_t k = r.gv % 10;
    if (k < p.count) {
      gating = p.value[k];
      have_gating = true;
    } else {
      std::fputs("\nERROR(int8): modulus error.\n", d.console_out());
    }
    if (have_gating) route_through(d, i, r, p, gating);
  }
}

}  // namespace daq
