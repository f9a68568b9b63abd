// adc8: every event is a single, counted in the vector of its ADC; the raw word of a counted
// event goes to the event buffer of vector adc + 10.
#include "acq/event_ports.h"
#include "acq/handlers.h"
#include "acq/primitives.h"

namespace daq {

void handler_adc8(Daq& d) {
  if (!d.acq.acquiring) return;
  while (read_event(d)) {
    const Acq& q = d.acq;
    if (histogram_value(d, q.event_adc, q.event_value) == 0) append_event(d, q.event_adc + 10, q.event_word);
  }
  end_of_interrupt(d);
}

}  // namespace daq
