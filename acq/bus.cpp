// Placeholder bus cycles until the bus card is in: no module answers.
#include "acq/bus.h"

#include "app/daq.h"

namespace daq {

int16_t inchan(Daq& d, int address, int function) { return -1; }
void outchan(Daq& d, int address, int function, uint16_t data) {}
bool patient_read(Daq& d, int address, int function, uint16_t& word) { return false; }
bool plain_write(Daq& d, int address, int function, uint16_t data) { return false; }
bool pulse_train(Daq& d, int address, int count, uint16_t data) { return false; }

}  // namespace daq
