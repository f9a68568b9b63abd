// The channel-scan test handler (test): drives the event card's scan logic instead of reading
// the FIFO. T0 chooses the mode: 3000, 3100 and 3200 count interrupts per dwell channel,
// advancing the channel when the card's sense bit changes; any other T0 runs a 128-step scan.
// Word 0 of vector 0's array is the current channel pointer.
#include "acq/acq.h"
#include "acq/handler_kit.h"
#include "acq/handlers.h"

namespace daq {

namespace {

// Port 0x300 read as a byte is the sense bit; 0x304 written as a byte is the step value.
constexpr uint16_t kSensePort = kEventWordPort;
constexpr uint16_t kStepValuePort = kTagPort;
constexpr uint16_t kStepStrobePort = kScanStrobePort;
constexpr uint8_t kSenseRequest = 0x64;
constexpr uint8_t kStepStrobe = 0xC1;

enum class DwellMode { closed_count, pair_map, interval_map };

void stop_run(Daq& d, bool flag_done) {
  intstate(d, 0);
  if (flag_done) d.interp.run_done = true;
}

// Mode 3100: the two channels before the new pointer q as a pair map, in the shift of flags.
void count_neighbour_pair(Daq& d) {
  const int16_t q = peek_channel(d, 0, 0);
  if (q <= 2) return;
  const unsigned shift = d.acq.flags;
  const uint16_t a = shl16(static_cast<uint16_t>(peek_channel(d, 0, static_cast<uint16_t>(q - 2))), shift);
  const uint16_t c = shl16(static_cast<uint16_t>(peek_channel(d, 0, static_cast<uint16_t>(q - 1))), shift);
  const int32_t pair = static_cast<int32_t>((a & 0x0FC0u) * 64u) | static_cast<int16_t>(c);
  histogram_value(d, 2, static_cast<uint16_t>(static_cast<uint32_t>(pair) >> 6));
}

// Mode 3200: the interval in interrupts since the last time this dwell value was seen, mapped
// against the dwell value. Vector 3's array holds the tick of each value's last sighting.
void count_interval(Daq& d, uint16_t dwell) {
  Acq& s = d.acq;
  const unsigned shift = d.acq.flags;
  s.test_last = dwell & 0x0FFF;
  const int16_t seen = peek_channel(d, 3, s.test_last);
  if (seen > 0) {
    s.test_interval = static_cast<uint16_t>(s.test_tick - seen);
    const uint32_t iv = shl16(s.test_interval, shift), last = shl16(s.test_last, shift);
    histogram_value(d, 2, ((iv & 0x0FC0u) * 64u | last) >> 6);
  }
  poke_channel(d, 3, s.test_last, s.test_tick);
}

void advance_tick(Daq& d) {
  Acq& s = d.acq;
  if (++s.test_tick != 4096) return;
  for (uint16_t i = 0; i < 4096; ++i) poke_channel(d, 3, i, 0);
  s.test_tick = 1;
}

void dwell(Daq& d, DwellMode mode) {
  if (mode == DwellMode::interval_map) advance_tick(d);
  d.acq.ports.out8(kStepValuePort, kSenseRequest);
  const uint8_t sense = d.acq.ports.in8(kSensePort);
  const int16_t p = peek_channel(d, 0, 0);
  if ((sense & 1) == (p & 1)) {
    histogram_value(d, 0, static_cast<uint16_t>(p));
    return;
  }
  if (p >= routed_array(d, 0)->length) {
    stop_run(d, mode != DwellMode::pair_map);
    return;
  }
  histogram_value(d, 0, 0);
  if (mode == DwellMode::pair_map) {
    count_neighbour_pair(d);
    return;
  }
  const uint16_t closed = static_cast<uint16_t>(peek_channel(d, 0, static_cast<uint16_t>(p)));
  histogram_value(d, 1, closed);
  if (mode == DwellMode::interval_map) count_interval(d, closed);
}

void scan(Daq& d, uint16_t t0) {
  for (uint8_t control : {0x80, 0xC0, 0xC1}) d.acq.ports.out8(kScanControlPort, control);
  d.acq.ports.out8(kStepStrobePort, kStepStrobe);
  d.acq.ports.out8(kScanControlPort, 0xC0);
  const bool step_table = t0 == 4000 || t0 == 4095;
  if (!step_table) d.acq.ports.out8(kStepValuePort, static_cast<uint8_t>(t0));
  const int vector = t0 == 4095 ? 1 : 0;
  for (uint16_t i = 0; i < 128; ++i) {
    if (step_table) d.acq.ports.out8(kStepValuePort, static_cast<uint8_t>(peek_channel(d, 1, i)));
    d.acq.ports.in8(kSensePort);
    if (d.acq.ports.in8(kSensePort) & 1) histogram_value(d, vector, i);
    d.acq.ports.out8(kStepStrobePort, kStepStrobe);
  }
  for (uint8_t control : {0xB0, 0x80, 0x00}) d.acq.ports.out8(kScanControlPort, control);
}

}  // namespace

void handler_test(Daq& d) {
  if (!routed_array(d, 0)) return;  // vector 0 not routed: touch no port, no end of interrupt
  switch (const uint16_t t0 = d.acq.t0) {
    case 3000: dwell(d, DwellMode::closed_count); break;
    case 3100: dwell(d, DwellMode::pair_map); break;
    case 3200: dwell(d, DwellMode::interval_map); break;
    default: scan(d, t0); break;
  }
  end_of_interrupt(d);
}

}  // namespace daq
