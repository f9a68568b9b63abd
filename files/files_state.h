#pragma once
// State of the data files: the disk and tag numbers that name saved files.
#include <cstdint>

namespace daq {

struct Files {
  int16_t current_disk = 0;
  int16_t current_tag = 0;
};

}  // namespace daq
