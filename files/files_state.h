#pragma once
// State of the data files: the disk and tag numbers that name saved files.
#include <cstdint>

namespace daq {

struct Files {
  int16_t current_disk = 0;
  int16_t current_tag = 0;
  // Seconds since 1970 to stamp into files instead of the host clock (tests), or -1.
  int64_t fixed_time = -1;
};

}  // namespace daq
