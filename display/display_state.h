#pragma once
// State of the spectrum display that outlives one plot command: the view memories, what a
// hand-over to the command loop keeps, the per-channel dot tables, the calibration points and
// the snapshot numbering. Everything else belongs to one call (PlotView).
#include <cstdint>
#include <string>

namespace daq {

inline constexpr int kViewMemories = 6;
inline constexpr int kDotChannels = 4096;
inline constexpr int kCalPoints = 19;  // points 1 to 19; entry 0 is not used

// The seven fields of a view a memory keeps; start_channel -1 marks an empty memory.
struct ViewMemory {
  int16_t array = 0;
  int16_t overlay = -1;
  float start_channel = -1.0f;
  uint8_t view_type = 0;
  int16_t gate_vector = 0;
  int16_t mode = 4;
  float stop_channel = 0;
  bool empty() const { return start_channel == -1.0f; }
};

// What the display keeps when it hands control to the command loop and is called again.
struct ResumeState {
  uint32_t y_full_scale = 15;
  uint32_t probe_scale = 15;
  int16_t scale_steps = 0;
  bool autoscale = true;
  bool interactive = false;
  bool exec_once = false;
  bool cycle_all = false;
  uint16_t loop_reload = 0;
  uint16_t loop_count = 0;
};

struct Display {
  ViewMemory view_memories[kViewMemories];
  ResumeState resume_state;
  bool graphics_ready = false;
  // The pixel of the dot last drawn for each channel.
  uint16_t dot_x[kDotChannels] = {};
  uint16_t dot_y[kDotChannels] = {};
  // Calibration points shared by every array.
  float cal_channel[kCalPoints + 1] = {};
  float cal_value[kCalPoints + 1] = {};
  // Pictures written at the returns of plot (DAQ_SNAPSHOT).
  int snapshot_number = 0;
  bool snapshot_numbered = false;  // the folder has been looked at for earlier pictures
  bool snapshot_pattern_refused = false;
  // Set while a plot command runs (its keys are the display's).
  bool running = false;
  // Drawing cycles completed since the program started, and the waits of an idle display
  // (nothing new to draw) instead of a cycle.
  uint64_t cycles = 0;
  uint64_t idle_waits = 0;
};

}  // namespace daq
