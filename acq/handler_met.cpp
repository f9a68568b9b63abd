// The mass-energy telescope (met27aug, August 1997): an ADC 0, 1 pair whose mass parameter is
// corrected by a lookup table the operator loads into the array of vector 90.
#include "acq/handler_kit.h"
#include "acq/handlers.h"

namespace daq {

namespace {

// The mass parameter h from E1 and the lookup value L of E0; false when the table has no entry
// for E0 (vector 90 not routed, or its array shorter than the ADC range): then nothing is
// counted from it.
bool mass_parameter(Daq& d, uint16_t e0, uint16_t e1, uint16_t& h) {
  if (!has_channel(d, 90, e0)) return false;
  const uint16_t l = static_cast<uint16_t>(peek_channel(d, 90, e0));
  const int32_t g = static_cast<int32_t>(e1 - uint32_t{d.acq.t0} * l) / 430;
  const int32_t square = static_cast<int32_t>(static_cast<uint32_t>(g) * static_cast<uint32_t>(g));
  const int32_t mass = square / 50000;
  h = static_cast<uint16_t>(mass > 4095 ? 4095 : mass);
  return true;
}

void count_pair(Daq& d, const Event& first, const Event& second) {
  const uint16_t e0 = first.value, e1 = second.value;
  histogram_value(d, 1, e1);
  histogram_value(d, 2, pair_index(e0, e1));
  uint16_t h;
  if (mass_parameter(d, e0, e1, h)) {
    histogram_value(d, 6, h);
    if (in_rgate(d, 0, 0, e0) && in_rgate(d, 1, 1, e1)) histogram_value(d, 7, h);
  }
  append_event(d, 10, first.word);
  append_event(d, 11, second.word);
}

}  // namespace

void handler_met27aug(Daq& d) {
  if (!handler_entry(d)) return;
  Event e;
  bool held = false;  // e broke an ADC 0, 1 pair: examine it again
  while (held || next_event(d, EventFormat::k8Adc, e)) {
    held = false;
    if (e.adc == 3) histogram_value(d, 3, e.value);
    if (e.adc != 0) continue;
    const Event first = e;
    histogram_value(d, 0, first.value);
    if (!next_event(d, EventFormat::k8Adc, e)) break;
    if (e.adc == 1)
      count_pair(d, first, e);
    else
      held = true;
  }
  end_of_interrupt(d);
}

}  // namespace daq
