#include "platform/graphics.h"

namespace daq {

Graphics::Graphics() : active_pixels_(pixels_[0]) {}

}  // namespace daq
