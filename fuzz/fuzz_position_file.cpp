// Feeds arbitrary bytes to the goniometer position file reader: a file it refuses leaves the
// positions in memory as they were, and what it accepts is written and read back the same.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "app/daq.h"
#include "fuzz/scratch.h"
#include "goni/position_file.h"

using namespace daq;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch();
  fuzz::clear_scratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Daq* d = [] {
    Daq* fresh = new Daq;
    fresh->platform.console.open_text("");
    return fresh;
  }();
  Goni& g = d->goni;
  const int32_t known[kGoniAxes] = {1, -2, 3, -4, 5, -6};
  std::memcpy(g.goni_position, known, sizeof known);
  g.goni_last_axis = 2;
  g.goni_steps = 7;
  std::ofstream(position_file_path(), std::ios::binary).write(reinterpret_cast<const char*>(data), size);

  d->platform.console.clear_captured();
  read_position_file(*d);
  std::fflush(d->console_out());
  const bool refused = !d->platform.console.captured().empty();
  if (refused) {
    if (std::memcmp(g.goni_position, known, sizeof known) != 0 || g.goni_last_axis != 2 || g.goni_steps != 7)
      std::abort();
    return 0;
  }
  int32_t read[kGoniAxes];
  std::memcpy(read, g.goni_position, sizeof read);
  const int32_t steps = g.goni_steps;
  write_position_file(*d);
  std::memset(g.goni_position, 0, sizeof g.goni_position);
  read_position_file(*d);
  if (std::memcmp(read, g.goni_position, sizeof read) != 0 || g.goni_steps != steps) std::abort();
  return 0;
}
