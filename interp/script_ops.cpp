// Placeholder until the script language's operations are in.
#include "app/daq.h"

namespace daq {

std::span<const Op> script_ops() { return {}; }

}  // namespace daq
