#pragma once
// The event handlers and their table.
//
// A handler is the interrupt routine of one experiment: void handler_<name>(Daq& d). It runs
// when the event card's IRQ 5 is taken (at a poll point, see AcqPoller), drains the FIFO
// (EventDrain, or read_event and read_event4, in acq/event_ports.h), sends values to vectors
// with the primitives of acq/primitives.h and the tests of acq/routing.h, and ends with
// end_of_interrupt(d). No command runs while a handler does, so a handler resolves its
// vectors once per interrupt and counts into them, as adc8 does:
//
//   void handler_adc8(Daq& d) {
//     if (!d.acq.acquiring) return;         // no port touched, no end of interrupt
//     ... resolve the vectors (resolve_counters, routed_array) ...
//     EventDrain fifo(d);
//     Event e;
//     while (fifo.next(e)) { ... count e.value, record e.word ... }
//     fifo.done(e);
//     end_of_interrupt(d);
//   }
//
// To add a handler: define it in acq/handler_<family>.cpp, declare it below, and give it a
// row in the table of acq/handler_table.cpp.
#include <span>

#include "acq/acq_state.h"
#include "platform/event_card.h"

namespace daq {

struct HandlerInfo {
  const char* name;
  const char* loadint_description;
  const char* prompt_description;
  // The event word format it reads, for the documentation and for tests; the channel-scan
  // test handler reads the scan ports instead (listed as 4-ADC, the system it runs on).
  EventFormat format;
  HandlerFn fn;  // a row without a body is refused by loadint and at the start prompt
};

// The 17 handlers in their fixed order.
std::span<const HandlerInfo> handler_table();
// The row of a name (exact, case-sensitive), or null.
const HandlerInfo* find_handler(const char* name);

void handler_adc8(Daq& d);
void handler_pxr1(Daq& d);
void handler_pxr2(Daq& d);
void handler_test(Daq& d);
void handler_kevov4s8(Daq& d);
void handler_kevov4s4(Daq& d);
void handler_goni18jul(Daq& d);
void handler_met27aug(Daq& d);
void handler_tgr_oct98(Daq& d);
void handler_tgr_oct99(Daq& d);
void handler_hallvard(Daq& d);
void handler_hallv99(Daq& d);
void handler_tfission(Daq& d);
void handler_t13jul99(Daq& d);
void handler_t10may00(Daq& d);
void handler_vkr99(Daq& d);
void handler_emil99(Daq& d);

}  // namespace daq
