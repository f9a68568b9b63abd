#pragma once
// The counts behind the rates of the status screen, sampled at the poll points about once a
// second while a run is on. Nothing is done per event: a sample reads the events-read counter
// and sums the channels of the routed arrays.
#include <cstdint>

#include "platform/poller.h"
#include "store/array_table.h"

namespace daq {

struct Daq;

struct CountSample {
  double seconds = 0;  // clock reading
  uint64_t events_read = 0;
  uint64_t totals[kMaxArrays] = {};  // by table index; 0 for arrays no vector leads to
};

class StatusSampler : public Poller {
 public:
  StatusSampler() = default;
  StatusSampler(const StatusSampler&) = delete;
  StatusSampler& operator=(const StatusSampler&) = delete;
  ~StatusSampler() override;  // leaves the platform's list

  void poll_now() override;

  // The two latest samples of the current run, older first; null where there are none yet.
  const CountSample* previous() const { return count_ >= 2 ? &samples_[latest_ ^ 1] : nullptr; }
  const CountSample* latest() const { return count_ >= 1 ? &samples_[latest_] : nullptr; }

  static constexpr double kInterval = 1.0;  // seconds between samples
  Daq* daq = nullptr;

 private:
  void take(double now);

  CountSample samples_[2];
  int latest_ = 0;
  int count_ = 0;            // samples of this run, at most 2
  double run_start_ = -1;    // the start (clock ticks) the samples belong to
};

// Sums the channels of every live array a vector leads to into totals (by table index).
void routed_totals(const Daq& d, uint64_t (&totals)[kMaxArrays]);

}  // namespace daq
