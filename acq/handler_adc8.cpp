// adc8: every event is a single, counted in the vector of its ADC; the raw word of a counted
// event goes to the event buffer of vector adc + 10.
#include "acq/event_ports.h"
#include "acq/handlers.h"
#include "acq/primitives.h"
#include "acq/spectrum_counter.h"

namespace daq {

void handler_adc8(Daq& d) {
  if (!d.acq.acquiring) return;
  // The routes are resolved once per interrupt: no command runs while the handler does.
  SpectrumCounter spectra[8];
  resolve_counters(d, 0, spectra);
  ArrayDescriptor* buffers[8];
  for (int adc = 0; adc < 8; ++adc) buffers[adc] = routed_array(d, adc + 10);
  EventDrain fifo(d);
  Event e;
  while (fifo.next(e)) {
    if (count_into(spectra[e.adc], e.value) == 0) append_into(d, buffers[e.adc], e.word);
  }
  fifo.done(e);
  end_of_interrupt(d);
}

}  // namespace daq
