// intstate: installing a handler (loadint, the start prompt), starting and stopping runs.
#include <cinttypes>
#include <cstring>
#include <string>

#include "acq/acq.h"
#include "acq/event_ports.h"
#include "acq/handlers.h"
#include "app/daq.h"
#include "files/files.h"
#include "files/run_log.h"
#include "lang/waits.h"
#include "store/array_marks.h"

namespace daq {

namespace {

// Installs event handlers and switches acquisition on and off. intstate picks the action by mode:
// 2 loads a handler by name, 1 starts a run, and other values stop it. Starting and stopping share
// two switches in d.acq that must agree: the acquiring flag, which a handler such as adc8 tests
// before it touches the card, and the event card's bit in the interrupt mask.
// save_full_event_buffers uses the same stop and start around a save, so a run can consist of
// several stretches whose live time adds up in run_time.
constexpr size_t kPromptChars = 17;

void print_handler_list(Daq& d) {
  std::fputs(
      "\n ( adc8, pxr1, pxr2, test, kevov4s8, kevov4s4, goni18jul, met27aug, tgr_oct98, tgr_oct99, hallvard, "
      "hallv99, tfission, t13jul99, t10may00, vkr99, emil99 ) \n",
      d.console_out());
}

// A refused name returns 1 before install_handler is reached, so the handler installed earlier
// stays in use.
int loadint(Daq& d) {
  char name[kTokenChars + 1];
  if (get_token(d, name) != T_NAME) {
    std::fputs("\nERROR(loadint): Need name of interrupt to load.\n", d.out());
    print_handler_list(d);
    skip_to_eol(d);
    return 1;
  }
  const HandlerInfo* h = find_handler(name);
  if (!h) {
    std::fprintf(d.console_out(), "\n ERROR(loadint) Interrupt %s not known.", name);
    print_handler_list(d);
    skip_to_eol(d);
    return 1;
  }
  if (!h->fn) {
    std::fprintf(d.console_out(), "\n ERROR(loadint) Interrupt %s is not built into this program yet.\n", name);
    skip_to_eol(d);
    return 1;
  }
  install_handler(d, h->fn, h->loadint_description);
  d.acq.handler_info = h;
  skip_to_eol(d);
  d.acq.handler_installed = true;
  return 0;
}

}  // namespace

// Asks again until a usable name is typed and gives up when no more input comes. On false nothing
// has been installed, and start_run returns before it sets acquiring or touches the mask.
bool prompt_for_handler(Daq& d) {
  FILE* con = d.console_out();
  for (;;) {
    std::fputs(
        "\nEnter Interrupt Name\n adc8\n pxr1\n pxr2\n test\n kevov4s8\n kevov4s4\n goni18jul\n met27aug\n"
        " tgr_oct98\n tgr_oct99\n hallvard\n hallv99\n tfission\n t13jul99\n t10may00\n vkr99\n emil99\n",
        con);
    std::string line;
    if (!console_line(d, line)) {
      if (!d.platform.interrupted())
        std::fputs("\n ERROR(intstate) End of input: no interrupt installed, the run is not started.\n", con);
      return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kPromptChars) line.resize(kPromptChars);
    const HandlerInfo* h = find_handler(line.c_str());
    if (h && h->fn) {
      install_handler(d, h->fn, h->prompt_description);
      d.acq.handler_info = h;
      d.acq.handler_installed = true;
      return true;
    }
    if (h) std::fprintf(con, "\n ERROR(intstate) Interrupt %s is not built into this program yet.\n", line.c_str());
    else std::fprintf(con, "\n ERROR(intstate) Interrupt %s not known.\n", line.c_str());
  }
}

namespace {

int start_run(Daq& d) {
  Acq& q = d.acq;
  if (!event_buffers_saved_before_run(d)) return 1;
  if (!q.handler_installed && !prompt_for_handler(d)) return 1;
  // Must be set before the IRQ is unmasked: a handler such as adc8 returns at once while acquiring
  // is false, without draining the FIFO or ending the interrupt.
  q.acquiring = true;
  // The IRQ is still masked: what waits in the FIFO now is discarded, not counted.
  const uint64_t read_before = q.events_read;  // what is thrown away here was never the run's
  while (read_event(d)) {
  }
  q.events_read = read_before;
  end_of_interrupt(d);
  q.run_start = q.run_start_copy = d.platform.clock.ticks();
  if (q.backend) {
    q.backend->run_started();
    // The result is dropped on purpose of the count: losses from before this point do not belong
    // to the run and must not reach events_lost.
    q.backend->take_lost();
  }
  mark_routed_changed(d);
  // Read, change and write back, so the mask bits of other devices survive. A clear bit enables
  // its line: with IRQ 5, a mask of 0xFF becomes 0xDF.
  const uint8_t mask = q.ports.in8(q.pic_mask_port);
  q.ports.out8(q.pic_mask_port, static_cast<uint8_t>(mask & ~(1u << q.event_irq)));
  // Events already waiting raise the interrupt as soon as it is unmasked.
  d.platform.poll_now();
  return 0;
}

int stop_run(Daq& d) {
  Acq& q = d.acq;
  // What has arrived up to now is still taken (a no-op when the stop comes from a handler).
  if (q.acquiring) d.platform.poll_now();
  const uint8_t mask = q.ports.in8(q.pic_mask_port);
  q.ports.out8(q.pic_mask_port, static_cast<uint8_t>(mask | (1u << q.event_irq)));
  // Lets a second stop pass harmlessly through the port write: without it the same stretch would
  // be added to run_time again and run_ended would move.
  const bool was_running = q.acquiring;
  q.acquiring = false;
  q.run_stop = d.platform.clock.ticks();
  if (!was_running) return 0;
  q.run_ended = q.run_stop;
  // Accumulates over stretches until cleartime sets it to 0: a stretch of 60 s and one of 30 s
  // give 90.
  q.run_time += (q.run_stop - q.run_start) / kTicksPerSecond;
  mark_routed_changed(d);
  if (q.backend)
    if (uint64_t lost = q.backend->take_lost()) {
      q.events_lost += lost;
      std::fprintf(d.console_out(), "\nWARNING(acq): %" PRIu64 " events lost, the event FIFO was full.\n", lost);
    }
  return 0;
}

}  // namespace

int intstate(Daq& d, int mode) {
  switch (mode) {
    case 2: return loadint(d);
    case 1: return start_run(d);
    default: return stop_run(d);
  }
}

void save_full_event_buffers(Daq& d) {
  bool was_acquiring = d.acq.acquiring;
  // Stopping first keeps the handler from appending words while evsave works on the buffers. The
  // restart goes through intstate and not start_operator_run, so the event figures and run_begun
  // of the run carry on.
  intstate(d, 0);
  if (evsave(d) == 0) {
    if (was_acquiring) intstate(d, 1);
    return;
  }
  // Restarting would only fill the buffer again and fail again: the run stays stopped, and
  // the operator is told once.
  Files& files = d.files;
  files.evsave_pending = true;
  const EventSaveFailure& f = files.evsave_failure;
  char message[512];
  std::snprintf(message, sizeof message,
                "\nERROR(evsave): Run stopped: event buffer %s could not be saved as %s: %s. Its events stay in "
                "memory; the next start saves them first.\n",
                f.buffer.c_str(), f.file.c_str(), f.reason.c_str());
  std::fputs(message, d.console_out());
  append_run_log(files.current_disk, message, d.console_out());
}

}  // namespace daq
