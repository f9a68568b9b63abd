#pragma once
// The video device: the graphics adapter, the mouse, the text screen as the window shows it,
// and the presenter that puts them on the desktop. A poller: at poll points it pumps the
// window every few milliseconds (its keys join the console's BIOS key service while the
// display takes keys; F12 writes a picture of the visible page) and presents the visible page
// at most 60 times a second, and only when it changed. Without a window a poll costs one test.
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

  // Called by the display at every graphics start: the first call chooses and opens the
  // presenter and registers the device as a poller; a later call opens the window again when
  // the operator closed it (never once its display server was lost). Graphics in medium mode.
  void init_graph();
  bool initialised() const { return initialised_; }
  // Tests: no window whatever DAQ_DISPLAY says, and nothing written about it.
  void force_headless() { headless_forced_ = true; }
  bool has_window() const { return presenter_ != nullptr; }
  // Tests: a presenter of their own in place of the window.
  void attach_presenter(std::unique_ptr<Presenter> p) {
    presenter_ = std::move(p);
    presented_graphics_ = presented_text_ = ~0ull;
    last_pump_ = last_present_ = -1;
  }

  // While the display runs it takes the window's keys; otherwise they are dropped, so no
  // stale key waits for the next display.
  void set_taking_keys(bool on) { taking_keys_ = on; }
  // The operator closed the window while the display took keys, since the last call (the
  // display takes its exit path). A close at any other time just closes the window.
  bool close_pending() const { return close_requested_; }
  bool take_close_request() {
    bool c = close_requested_;
    close_requested_ = false;
    return c;
  }

  // Pumps and presents (at most 60 times a second).
  void poll_now() override;

  static constexpr double kPumpEvery = 0.004;     // seconds between two pumps of the window
  static constexpr double kPresentEvery = 1 / 60.0;

  // Pictures shown so far.
  uint64_t presents() const { return presents_; }

 private:
  void open_presenter();
  void present_if_changed(double now);
  void snapshot_to_cwd();
  bool lost_connection();

  Platform& platform_;
  std::unique_ptr<Presenter> presenter_;
  bool initialised_ = false;
  bool headless_forced_ = false;
  bool taking_keys_ = false;
  bool close_requested_ = false;
  bool closed_by_operator_ = false;
  bool window_lost_ = false;
  double last_pump_ = -1;
  double last_present_ = -1;
  uint64_t presents_ = 0;
  uint64_t presented_graphics_ = ~0ull;
  uint64_t presented_text_ = ~0ull;
  bool presented_shown_ = false;
};

}  // namespace daq
