// The scan logic of the event card as the channel-scan test handler drives it: 128 inputs
// stepped through by the strobe at 0x306 while the control byte is 0xC0. An input with a level
// is compared with the step value written to 0x304 (the discriminator threshold of the step);
// an input without one reads as the card's list of hit steps says.
#include "platform/event_card.h"

namespace daq {

uint8_t EventCard::scan_sense() const {
  const size_t step = static_cast<size_t>(scan_step_);
  if (step < scan_levels_.size() && scan_levels_[step] >= 0) return scan_levels_[step] > step_value_ ? 1 : 0;
  return step < scan_hits_.size() && scan_hits_[step] ? 1 : 0;
}

}  // namespace daq
