#include "goni/position_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "app/daq.h"
#include "interp/paths.h"

namespace daq {

std::string position_file_path() { return system_dir() + "/gonipos.dat"; }

void read_position_file(Daq& d) {
  Goni& g = d.goni;
  FILE* f = std::fopen(position_file_path().c_str(), "r");
  if (!f) {
    std::fputs("\nCannot open input file.", d.console_out());
    return;
  }
  long position[kGoniAxes];
  int last_axis = -1;
  long steps = 0;
  int got = 0;
  for (long& p : position) got += std::fscanf(f, "%ld ", &p) == 1;
  if (got == kGoniAxes) got += std::fscanf(f, "\n %d %ld", &last_axis, &steps) == 2;
  std::fclose(f);
  if (got != kGoniAxes + 1) {
    std::fputs("\nCannot read input file.", d.console_out());
    return;
  }
  for (int i = 0; i < kGoniAxes; ++i) g.goni_position[i] = static_cast<int32_t>(position[i]);
  g.goni_last_axis = static_cast<int16_t>(last_axis);
  g.goni_steps = static_cast<int32_t>(steps);
}

void write_position_file(Daq& d) {
  const Goni& g = d.goni;
  std::string path = position_file_path();
  std::string fresh = path + ".new";
  ::mkdir(daq_root().c_str(), 0777);
  ::mkdir(system_dir().c_str(), 0777);
  FILE* f = std::fopen(fresh.c_str(), "w");
  if (!f) {
    std::fputs("\nCannot open output file.", d.console_out());
    return;
  }
  for (int32_t p : g.goni_position) std::fprintf(f, "%ld ", static_cast<long>(p));
  std::fprintf(f, "\n %d %ld", g.goni_axis, static_cast<long>(g.goni_steps));
  bool written = std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
  written = std::fclose(f) == 0 && written;
  if (!written || std::rename(fresh.c_str(), path.c_str()) != 0) {
    std::remove(fresh.c_str());
    std::fputs("\nCannot open output file.", d.console_out());
  }
}

}  // namespace daq
