#pragma once
// Bus cycles of the instrument-bus card (foreground only).
#include <cstdint>

namespace daq {

struct Daq;

// Reads one word from a bus module; -1 after a range error or when the module does not answer.
int16_t inchan(Daq& d, int address, int function);
// Writes one word to a bus module.
void outchan(Daq& d, int address, int function, uint16_t data);
// The patient read of &in: true with the word, false when the module does not answer.
bool patient_read(Daq& d, int address, int function, uint16_t& word);
// The plain write of &out: false when the module does not answer.
bool plain_write(Daq& d, int address, int function, uint16_t data);
// The pulse train of &pulse: false when the module stops answering.
bool pulse_train(Daq& d, int address, int count, uint16_t data);

}  // namespace daq
