// Placeholder until the variable operations are in.
#include "app/daq.h"

namespace daq {

std::span<const Op> variable_ops() { return {}; }

}  // namespace daq
