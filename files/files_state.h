#pragma once
// State of the data files: the disk and tag numbers that name saved files.
#include <cstdint>
#include <string>
#include <vector>

namespace daq {

// An event-file save that failed: the buffer, the file and why.
struct EventSaveFailure {
  std::string buffer;
  std::string file;
  std::string reason;
};

struct Files {
  int16_t current_disk = 0;
  int16_t current_tag = 0;
  // Seconds since 1970 to stamp into files instead of the host clock (tests), or -1.
  int64_t fixed_time = -1;
  // Where the recovery folder goes when data/ cannot take it, in turn ("$HOME" is the home
  // folder's path).
  std::vector<std::string> recovery_fallbacks = {"$HOME", "/tmp"};
  // The last failed event-file save. Pending while a save of full buffers has failed and not
  // yet succeeded: the next run starts only after they are saved.
  EventSaveFailure evsave_failure;
  bool evsave_pending = false;
};

}  // namespace daq
