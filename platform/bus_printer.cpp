#include "platform/bus_printer.h"

#include <cstdio>

namespace daq {

bool PrinterModule::cycle(int function, uint16_t data, uint16_t& read_data, double now) {
  switch (function) {
    case 0: read_data = failed_ ? 0x08 : 0; return true;
    case 2: latched_ = static_cast<uint8_t>(data & 0x7F); return true;
    case 1:
      // Opened for each character: the file is complete whenever the program stops.
      if (FILE* f = std::fopen(path_.c_str(), "ab")) {
        std::fputc(latched_, f);
        failed_ = std::fclose(f) != 0;
      } else {
        failed_ = true;
      }
      return true;
    default: return true;
  }
}

}  // namespace daq
