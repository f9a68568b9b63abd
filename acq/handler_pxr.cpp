// The PXR experiments on the 4-ADC system. pxr1 (gamma-gamma coincidences, March 1996): an
// ADC 0, 1, 2 chain counted as it arrives, with gated copies. pxr2: ADC 0 and the event after it.
#include "acq/handler_kit.h"
#include "acq/handlers.h"

namespace daq {

namespace {

constexpr EventFormat kFormat = EventFormat::k4Adc;

// Counts one pxr1 chain starting at its ADC 0 event; false when the FIFO ran dry.
bool count_pxr1_chain(Daq& d, Event& e) {
  const uint16_t e0 = e.value;
  histogram_value(d, 0, e0);
  if (!next_event(d, kFormat, e)) return false;
  if (e.adc != 1) return true;
  const uint16_t e1 = e.value;
  histogram_value(d, 1, e1);
  if (!next_event(d, kFormat, e)) return false;
  if (e.adc != 2) return true;
  const uint16_t e2 = e.value;
  histogram_value(d, 2, e2);
  histogram_value(d, 3, pair_index(e0, e2));
  histogram_value(d, 4, pair_index(e1, e2));
  for (int k = 1; k <= 3; ++k) {
    if (in_gate(d, k, 0, e0) && in_gate(d, 0, 2, e2)) {
      histogram_value(d, 8 + 2 * k, e0);
      histogram_value(d, 9 + 2 * k, e1);
    }
  }
  return true;
}

}  // namespace

void handler_pxr1(Daq& d) {
  if (!handler_entry(d)) return;
  Event e;
  while (next_event(d, kFormat, e)) {
    if (e.adc == 1) histogram_value(d, 1, e.value);
    if (e.adc == 0 && !count_pxr1_chain(d, e)) break;
  }
  end_of_interrupt(d);
}

void handler_pxr2(Daq& d) {
  if (!handler_entry(d)) return;
  Event e;
  while (next_event(d, kFormat, e)) {
    if (e.adc != 0) continue;
    histogram_value(d, 0, e.value);
    if (!next_event(d, kFormat, e)) break;
    if (e.adc == 2)
      histogram_value(d, 1, e.value);
    else
      histogram_value(d, 2, e.word >> 8);
  }
  end_of_interrupt(d);
}

}  // namespace daq
