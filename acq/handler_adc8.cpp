// adc8: every event is a single, counted in the vector of its ADC; the raw word of a counted
// event goes to the event buffer of vector adc + 10.
#include "acq/event_ports.h"
#include "acq/handlers.h"
#include "acq/primitives.h"

namespace daq {

void handler_adc8(Daq& d) {
  if (!d.acq.acquiring) return;
  // The routes are resolved once per interrupt: no command runs while the handler does.
  ArrayDescriptor* spectra[8];
  ArrayDescriptor* buffers[8];
  for (int adc = 0; adc < 8; ++adc) {
    spectra[adc] = routed_array(d, adc);
    buffers[adc] = routed_array(d, adc + 10);
  }
  Event e;
  while (read_event(d, e)) {
    if (histogram_into(spectra[e.adc], e.value) == 0) append_into(d, buffers[e.adc], e.word);
  }
  end_of_interrupt(d);
}

}  // namespace daq
