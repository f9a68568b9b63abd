// The experiments that end their own runs by an event-count preset (runfor): goni18jul (the
// goniometer scan of July 1997, with its step counter) and emil99.
#include "acq/acq.h"
#include "acq/handler_kit.h"
#include "acq/handlers.h"

namespace daq {

namespace {

// With T0 = 1234 the goniometer's ADCs are wired differently: 3 -> 2, 4 -> 3, 5 -> 1, 6 -> 0.
uint16_t goni_adc(uint16_t t0, uint16_t adc) {
  if (t0 != 1234) return adc;
  switch (adc) {
    case 3: return 2;
    case 4: return 3;
    case 5: return 1;
    case 6: return 0;
    default: return 7;
  }
}

// The step counter's event: counts the counter's value, then steps it (10 to 109).
void count_goni_step(Daq& d) {
  uint16_t& counter = d.acq.goni_counter;
  histogram_value(d, 3, counter);
  ++counter;
  if (histogram_value(d, 13, counter) == 0) runfor_rule(d);
  if (counter == 110) counter = 10;
}

}  // namespace

bool runfor_rule(Daq& d) {
  if (d.acq.runfor == 0 || --d.acq.runfor != 0) return false;
  intstate(d, 0);
  d.interp.run_done = true;
  return true;
}

void handler_goni18jul(Daq& d) {
  if (!handler_entry(d)) return;
  Event e;
  while (next_event(d, EventFormat::k8Adc, e)) {
    const uint16_t adc = goni_adc(d.acq.t0, e.adc);
    if (adc == 3) {
      count_goni_step(d);
    } else if (adc <= 2) {
      histogram_value(d, adc, e.value);
      if (adc <= 1) histogram_value(d, adc + 4, e.value);
      if (histogram_value(d, adc + 10, e.value) == 0 && runfor_rule(d)) break;
    }
  }
  end_of_interrupt(d);
}

void handler_emil99(Daq& d) {
  if (!handler_entry(d)) return;
  Event e;
  bool held = false;  // e follows an ADC 3 event but is not its ADC 4: the rules below the
                      // ADC 3 rule examine it
  while (held || next_event(d, EventFormat::k8Adc, e)) {
    const bool after_adc3 = held;
    held = false;
    const uint16_t v = e.value;
    if (e.adc == 3 && !after_adc3) {
      histogram_value(d, 1, v);
      if (!(d.acq.flags & 1)) continue;
      if (!next_event(d, EventFormat::k8Adc, e)) break;
      held = e.adc != 4;
      if (held) continue;
      histogram_value(d, 2, e.value);
      histogram_value(d, 9, pair_index(e.value, v));
    } else if (e.adc == 4) {
      histogram_value(d, 2, v);
    } else if (e.adc == 5) {
      histogram_value(d, 6, v);
    } else if (e.adc == 0) {
      histogram_value(d, 3, v);
      if (!next_event(d, EventFormat::k8Adc, e)) break;
      if (e.adc != 1) continue;
      const uint16_t e1 = e.value;
      histogram_value(d, 4, e1);
      if (!next_event(d, EventFormat::k8Adc, e)) break;
      if (e.adc != 2) continue;
      histogram_value(d, 5, e.value);
      histogram_value(d, 8, pair_index(e.value, e1));
    } else if (e.adc == 6) {
      histogram_value(d, 7, v);
      if (in_gate(d, 1, 7, v) && runfor_rule(d)) break;
    }
  }
  end_of_interrupt(d);
}

}  // namespace daq
