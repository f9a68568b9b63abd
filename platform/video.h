#pragma once
// The video device: the graphics adapter, the mouse, the text screen as the window shows it,
// and the presenter that puts them on the desktop. A poller: at poll points it pumps the
// window (its keys join the console's BIOS key service while the display takes keys) and
// presents the visible page at most 60 times a second, and only when it changed.
//
// DAQ_DISPLAY chooses the presenter when graphics first start: "window" (a window, or
// headless with one line on stderr saying why not), "none" (headless, silent), unset (a
// window when one can be opened, otherwise headless with one line saying why).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics.h"
#include "platform/mouse.h"
#include "platform/poller.h"
#include "platform/presenter.h"
#include "platform/text_mirror.h"

namespace daq {

class Platform;

class Video : public Poller {
 public:
  explicit Video(Platform& platform);
  ~Video() override;
  Video(const Video&) = delete;
  Video& operator=(const Video&) = delete;

  Graphics graphics;
  Mouse mouse;
  TextMirror text;

  // initgraph: chooses and opens the presenter (once per run); graphics in medium mode.
  void init_graph();
  bool initialised() const { return initialised_; }
  // Tests: no window whatever DAQ_DISPLAY says, and nothing written about it.
  void force_headless() { headless_forced_ = true; }
  bool has_window() const { return presenter_ != nullptr; }

  // While the display runs it takes the window's keys; otherwise they are dropped, so no
  // stale key waits for the next display.
  void set_taking_keys(bool on) { taking_keys_ = on; }
  // The operator closed the window since the last call (the display takes its exit path).
  bool close_pending() const { return close_requested_; }
  bool take_close_request() {
    bool c = close_requested_;
    close_requested_ = false;
    return c;
  }

  // Pumps and presents (at most 60 times a second).
  void poll_now() override;

 private:
  void snapshot_to_cwd();

  Platform& platform_;
  std::unique_ptr<Presenter> presenter_;
  bool initialised_ = false;
  bool headless_forced_ = false;
  bool taking_keys_ = false;
  bool close_requested_ = false;
  double last_present_ = -1;
  uint64_t presented_graphics_ = ~0ull;
  uint64_t presented_text_ = ~0ull;
  bool presented_shown_ = false;
};

}  // namespace daq
