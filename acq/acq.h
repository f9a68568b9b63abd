#pragma once
// What the rest of the system asks of the acquisition.
#include <cstdint>
#include <string>

#include "acq/acq_state.h"

namespace daq {

struct Daq;
struct LabSpec;

void init_routing(Routing& r);
// Brings up the port backend (DAQ_HW: sim, the default, or ports) and the simulated
// laboratory (DAQ_LAB, or the built-in quiet one); false with a reason on failure.
bool acq_start(Daq& d, std::string& error);
// Puts a simulated laboratory behind the card ranges (tests, and acq_start).
bool acq_use_lab(Daq& d, const LabSpec& lab, std::string& error);
// The same from the text of a laboratory file.
bool acq_use_lab_text(Daq& d, const std::string& toml, std::string& error);
// intstate: 0 stop, 1 start, 2 loadint (reads its operand). Returns the result code.
int intstate(Daq& d, int mode);
// The idle poll's save of full event buffers, with the run stopped around it. A save that
// fails leaves the run stopped, with one message on the console and in the run log naming the
// buffer, the file and the reason; the buffers keep their events.
void save_full_event_buffers(Daq& d);

// The request lines of the bus status port, sampled now (bit n = line n active).
uint16_t sample_request_bits(Daq& d);

// The raw port operations of &inport and &outport: one byte at any I/O address, through the
// port bus (the cards, the 8259; an address nothing claims reads 0xFF).
uint8_t port_in(Daq& d, uint16_t port);
void port_out(Daq& d, uint16_t port, uint8_t value);

// &geninterrupt: runs the routine in interrupt vector number (0-255) as an interrupt would,
// with nothing set up for it. False when the vector holds no routine (nothing is run; on the
// PC the vectors the program does not own belong to DOS and the BIOS).
bool generate_interrupt(Daq& d, int number);

// The handler prompt of the start: asks at the console until a known handler is named and
// installs it. False when the console's input has ended first (then nothing is installed).
bool prompt_for_handler(Daq& d);

// Puts a handler routine into the vector of the event IRQ with a description (loadint and
// the start prompt; tests may install their own routine).
void install_handler(Daq& d, HandlerFn fn, const char* description);

}  // namespace daq
