#pragma once
// The status of a run as plain figures, and the screen that shows them (the "status"
// command). The figures are gathered in one place so that any view of them (the screen, a
// page of the web view) shows the same.
#include <cstdint>
#include <string>
#include <vector>

namespace daq {

struct Daq;

struct BufferStatus {
  std::string name;
  uint16_t type = 0;          // also the number of the next event file written from it
  uint32_t words = 0;         // event words it holds
  uint32_t capacity = 0;      // event words it can hold
  uint64_t not_recorded = 0;  // event words it had no room for in this run
};

struct RoutedArrayStatus {
  std::vector<int> vectors;  // the vectors that lead to it
  std::string name;
  uint16_t type = 0;
  int32_t length = 0;
  uint64_t total = 0;        // counts in all channels
  double rate = 0;           // counts per second over the last second of the run
  int32_t largest_channel = -1;  // the channel with the most counts; -1 when all are 0
  uint16_t largest_count = 0;
};

struct RunStatus {
  bool running = false;
  std::string handler;      // as typed with loadint; empty when none is installed
  std::string description;  // the handler's description, without its line end
  double live_time = 0;     // seconds counted by the run clock (accumulated, as runtime shows)
  double wall_time = 0;     // seconds since the last start (up to the stop once stopped)
  uint64_t events_read = 0;  // events read from the FIFO since the last start
  double event_rate = 0;     // events read per second over the last second
  uint64_t events_lost = 0;  // events the FIFO had no room for since the last start
  uint16_t event_buffer_fill = 0;
  std::vector<BufferStatus> buffers;
  int disk = 0;
  int tag = 0;
  std::string data_folder;  // the folder whose disk the free space is of; empty: no data/
  uint64_t free_bytes = 0;
  std::vector<RoutedArrayStatus> arrays;  // in the order of their first vector
  bool mask = true;
  std::vector<std::string> pending_event_words;  // "$done", "$int0" ... waiting to run
  std::string web_address;  // where the web view answers; empty when it is off
  bool web_token = false;   // the web view wants a token
};

RunStatus collect_status(Daq& d);
// The operator starts a run: its figures (events read and lost, wall time) start again.
void begin_run_figures(Daq& d);
// A run started as the operator starts one (a, or the display's start key): the figures and
// the event words not recorded start again, and a start that is refused leaves the last
// run's. The result of intstate.
int start_operator_run(Daq& d);
// The status screen as text lines, none wider than 80 columns.
std::string format_status(const RunStatus& s);

}  // namespace daq
