// Bringing up the acquisition: the port backend, the simulated laboratory, and the poller
// that takes the event interrupt at poll points.
#include "acq/acq.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "acq/event_ports.h"
#include "app/daq.h"
#include "platform/lab.h"
#include "platform/ports_real.h"
#include "platform/signals.h"
#include "platform/sim_lab.h"
#include "platform/port_map.h"

namespace daq {

namespace {

// Rounds of arrivals and interrupts in one poll while the FIFO keeps filling up.
constexpr int kMaxRounds = 100000;
// A poll serves the arrivals for a few milliseconds at most: a laboratory that sends more
// than the handler takes loses the rest to the full FIFO, as the card did, instead of
// making every poll last longer than the time it brings up to date. Polls that move fewer
// words than kBudgetWords are never cut, so a poll slowed by a busy machine loses nothing.
constexpr auto kPollBudget = std::chrono::milliseconds(4);
constexpr uint64_t kBudgetWords = 1u << 16;
// On a manual clock (the tests') the budget is counted in words instead, about what a poll
// serves in its milliseconds: what a poll takes then never depends on how fast the machine
// runs it (a sanitizer build, a loaded machine).
constexpr uint64_t kManualClockBudgetWords = 1u << 20;
constexpr uint64_t kCheckWords = 4096;

// The interrupt vector holds this routine, not the handler itself, so d.acq.handler is looked up
// at each interrupt. With no handler set it returns without touching a port.
void run_installed_handler(void* context) {
  Daq& d = *static_cast<Daq*>(context);
  if (d.acq.handler) d.acq.handler(d);
}

// Runs again at each backend change and each handler installation. The daq pointers are set before
// registration because poll_now dereferences its own unchecked.
void connect(Daq& d) {
  d.acq.poller.daq = &d;
  d.platform.add_poller(&d.acq.poller);
  d.acq.sampler.daq = &d;
  d.platform.add_poller(&d.acq.sampler);
}

void use_backend(Daq& d, std::unique_ptr<PortBackend> backend, SimLab* lab) {
  Acq& q = d.acq;
  // The old backend must leave the bus while it still exists; the assignment below destroys it.
  if (q.backend) q.backend->detach(q.ports);
  q.backend = std::move(backend);
  q.lab = lab;
  q.backend->attach(q.ports);
  connect(d);
}

}  // namespace

Acq::Acq() {
  ports.attach(port_map::kPicCommand, port_map::kPicPorts, &pic);
}

AcqPoller::~AcqPoller() {
  if (daq) daq->platform.remove_poller(this);
}

void AcqPoller::poll_now() {
  Daq& d = *daq;
  Acq& q = d.acq;
  if (!q.backend) return;
  const double now = d.platform.clock.seconds();
  q.backend->poll_point();
  const auto start = std::chrono::steady_clock::now();
  const uint64_t sent = q.lab ? q.lab->sent_total() : 0;
  uint64_t checked = sent;
  for (int round = 0;; ++round) {
    const bool taken = !q.pic.masked(q.event_irq) && q.vectors.get(q.event_irq + Pic8259::kVectorBase).entry;
    const bool more = q.backend->advance(now, q.acquiring, taken);
    bool ran = false;
    if (taken && q.backend->event_irq()) ran = q.pic.deliver(q.event_irq, true, q.vectors);
    if (ran) q.backend->interrupt_taken();
    if (!more) return;
    // The clock is read once a few thousand words have come (a round is one FIFO full).
    bool over = false;
    if (const uint64_t moved = q.lab ? q.lab->sent_total() : 0; moved - checked >= kCheckWords) {
      checked = moved;
      const uint64_t words = moved - sent;
      const bool spent = d.platform.clock.manual() ? words >= kManualClockBudgetWords
                                                   : std::chrono::steady_clock::now() - start >= kPollBudget;
      over = words >= kBudgetWords && (spent || ending_signal());
    }
    if (!ran || q.backend->fifo_full() || round >= kMaxRounds || over) {
      // Nobody makes room: what still arrives overflows the FIFO.
      q.backend->advance(now, q.acquiring, false);
      return;
    }
  }
}

void init_routing(Routing& r) {
  // Unrouted must be -1, as 0 is a valid array index. Zeroed rgates count as unused, because
  // in_use() tests for a nonzero limit.
  for (int i = 0; i < kVectors; ++i) r.vector_map[i] = -1;
  std::memset(r.gate_vector_mark, 0, sizeof r.gate_vector_mark);
  r.highest_vector = 0;
  r.highest_rgate = 0;
  for (GateEntry& g : r.gate_table) g = GateEntry();
  for (RgateEntry& e : r.rgate_table) e = RgateEntry();
}

bool acq_use_lab(Daq& d, const LabSpec& lab, std::string& error) {
  auto sim = std::make_unique<SimLab>(d.platform.clock);
  // Building comes before use_backend, so a refused laboratory leaves the present backend in
  // place.
  if (!sim->build(lab, error)) return false;
  // Taken before the move empties sim; the object itself stays at the same address.
  SimLab* view = sim.get();
  use_backend(d, std::move(sim), view);
  d.platform.serial_instruments = lab.serial;
  return true;
}

bool acq_use_lab_text(Daq& d, const std::string& toml, std::string& error) {
  LabSpec lab;
  return read_lab_text(toml, "lab", lab, error) && acq_use_lab(d, lab, error);
}

bool acq_start(Daq& d, std::string& error) {
  const char* hw = std::getenv("DAQ_HW");
  // An empty DAQ_HW counts as unset and selects the simulation.
  const std::string mode = hw && *hw ? hw : "sim";
  if (mode == "ports") {
    std::unique_ptr<PortBackend> real = open_real_ports(error);
    if (!real) return false;
    use_backend(d, std::move(real), nullptr);
    return true;
  }
  if (mode != "sim") {
    error = "DAQ_HW is '" + mode + "'; it must be sim or ports";
    return false;
  }
  // The quiet laboratory stands unless DAQ_LAB names a file; DAQ_LAB is not consulted in ports
  // mode.
  LabSpec lab = quiet_lab();
  const char* path = std::getenv("DAQ_LAB");
  if (path && *path && !read_lab_file(path, lab, error)) {
    error = "laboratory refused: " + error;
    return false;
  }
  if (!acq_use_lab(d, lab, error)) {
    error = "laboratory refused: " + error;
    return false;
  }
  return true;
}

uint16_t sample_request_bits(Daq& d) { return request_bits(d); }

uint8_t port_in(Daq& d, uint16_t port) { return d.acq.ports.in8(port); }
void port_out(Daq& d, uint16_t port, uint8_t value) { d.acq.ports.out8(port, value); }

// Calls the entry directly, bypassing the 8259, so a masked IRQ does not prevent it.
bool generate_interrupt(Daq& d, int number) {
  const InterruptVector& v = d.acq.vectors.get(number);
  if (!v.entry) return false;
  v.entry(v.context);
  return true;
}

// Uses the event_irq of this moment, so that must be set first. The description is cut to 79
// characters, and the IRQ mask is left alone.
void install_handler(Daq& d, HandlerFn fn, const char* description) {
  Acq& q = d.acq;
  q.handler = fn;
  q.vectors.set(q.event_irq + Pic8259::kVectorBase, {run_installed_handler, &d});
  std::snprintf(q.handler_description, sizeof q.handler_description, "%s", description);
  connect(d);
}

}  // namespace daq
