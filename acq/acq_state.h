#pragma once
// State of the acquisition: the ports and the interrupt controller, the installed handler,
// the event globals, the run clock, the handler settings and the routing tables.
#include <cstdint>
#include <memory>

#include "acq/status_sampler.h"
#include "platform/pic8259.h"
#include "platform/platform.h"
#include "platform/port_backend.h"
#include "platform/port_bus.h"
#include "store/array_table.h"

namespace daq {

struct Daq;
class SimLab;
struct HandlerInfo;

inline constexpr int kVectors = 150;
inline constexpr int kGates = 10;
inline constexpr int kRgates = 150;

struct GateEntry {
  uint16_t lld = 0;
  uint16_t uld = 0;
};

struct RgateEntry {
  uint16_t lld = 0;
  uint16_t uld = 0;
  uint16_t gv = 0;  // gate vector: its channel of the gating value is tested
  uint16_t xv = 0;  // source vector
  uint16_t yv = 0;  // second source, listed only
  uint16_t dv = 0;  // destination vector
  bool in_use() const { return lld != 0 || uld != 0; }
};

struct Routing {
  int16_t vector_map[kVectors];  // array_table index, or -1
  uint16_t highest_vector = 0;
  GateEntry gate_table[kGates];
  RgateEntry rgate_table[kRgates];
  uint16_t highest_rgate = 0;
  uint8_t gate_vector_mark[kVectors];
};

// An event handler: the interrupt routine of one experiment.
using HandlerFn = void (*)(Daq&);

// Brings the devices to the present at every poll and takes the event interrupt.
class AcqPoller : public Poller {
 public:
  AcqPoller() = default;
  AcqPoller(const AcqPoller&) = delete;
  AcqPoller& operator=(const AcqPoller&) = delete;
  ~AcqPoller() override;  // leaves the platform's list
  void poll_now() override;
  Daq* daq = nullptr;
};

struct Acq {
  Acq();

  // Port access: the bus with the 8259 always in the program and the cards of the backend
  // (the simulated laboratory, or the real cards).
  PortBus ports;
  Pic8259 pic;
  InterruptVectors vectors;
  std::unique_ptr<PortBackend> backend;
  SimLab* lab = nullptr;  // the backend, when it is the simulated laboratory
  AcqPoller poller;

  // The most recent event read from the FIFO.
  uint16_t event_adc = 0;
  uint16_t event_value = 0;
  uint16_t event_word = 0;
  uint16_t event_tag = 0;

  // Installation and runs.
  uint16_t event_irq = 5;
  uint16_t pic_mask_port = 0x21;
  bool acquiring = false;
  bool handler_installed = false;
  char handler_description[80] = "*** No Interrupt Installed ***\n";
  HandlerFn handler = nullptr;
  const HandlerInfo* handler_info = nullptr;

  // Run clock: readings in ticks, times in seconds.
  double run_start = 0;
  double run_start_copy = 0;
  double run_stop = 0;
  double run_time = 0;
  double analyze_preset = 0;

  // Handler settings.
  uint16_t t0 = 4095;
  uint16_t flags = 0;
  uint32_t runfor = 0;
  uint16_t event_buffer_fill = 0;
  // Event words that found their buffer full, per array index, since the run was started by
  // "a": they are in no file.
  uint64_t words_not_recorded[kMaxArrays] = {};

  // Run figures of the status screen, from the operator's start of the run (a restart after
  // an event-file save continues the run): events read from the FIFO, events the FIFO had no
  // room for (up to the last stop), the clock at the start, and the counts behind the rates.
  uint64_t events_read = 0;
  uint64_t events_lost = 0;
  double run_begun = -1;  // ticks; negative: no run started yet
  double run_ended = 0;   // ticks at the stop of the last running segment
  StatusSampler sampler;

  // evsort parses the files on a worker thread (off: in line, for measurements).
  bool sort_parse_ahead = true;

  // State of single handlers that outlives one interrupt.
  uint16_t goni_counter = 10;
  uint16_t test_tick = 0;
  uint16_t test_interval = 0;
  uint16_t test_last = 0;
};

}  // namespace daq
