#include "platform/video.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/platform.h"
#include "platform/png_file.h"

namespace daq {

Video::Video(Platform& platform) : platform_(platform) {}
Video::~Video() = default;

void Video::init_graph() {
  if (!initialised_) {
    initialised_ = true;
    platform_.add_poller(this);
    open_presenter();
  } else if (closed_by_operator_ && !window_lost_) {
    closed_by_operator_ = false;
    open_presenter();
  }
  graphics.set_graph_mode(kVgaMed);
}

// The window DAQ_DISPLAY asks for, or none; a window asked for (or by default) that cannot be
// opened is said once on stderr.
void Video::open_presenter() {
  if (headless_forced_) return;
  const char* wanted = std::getenv("DAQ_DISPLAY");
  if (wanted && std::strcmp(wanted, "none") == 0) return;
  std::string why_not;
  std::unique_ptr<Presenter> window;
  // An empty value counts as unset; any other word but window or none opens nothing and becomes
  // the reason printed below.
  if (wanted && *wanted && std::strcmp(wanted, "window") != 0) {
    why_not = std::string("DAQ_DISPLAY is \"") + wanted + "\", neither window nor none";
  } else if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    why_not = "DISPLAY is not set";
  } else {
    window = open_window(why_not);
  }
  if (window) {
    attach_presenter(std::move(window));
  } else {
    std::fprintf(stderr, "daq: no display window (%s); the display draws headless\n", why_not.c_str());
  }
}

void Video::poll_now() {
  if (!presenter_) return;
  const double now = platform_.clock.seconds();
  if (last_pump_ >= 0 && now - last_pump_ < kPumpEvery) return;
  last_pump_ = now;
  PresenterInput in;
  presenter_->pump(mouse, in);
  if (lost_connection()) return;
  if (taking_keys_) {
    for (int i = 0; i < in.key_count; ++i) platform_.console.push_key(in.keys[i]);
  }
  if (in.snapshot) snapshot_to_cwd();
  if (in.closed) {
    presenter_.reset();
    closed_by_operator_ = true;
    if (taking_keys_) close_requested_ = true;
    return;
  }
  present_if_changed(now);
}

void Video::present_if_changed(double now) {
  if (last_present_ >= 0 && now - last_present_ < kPresentEvery) return;
  const bool shown = graphics.graphics_shown();
  if (shown && graphics.held()) return;  // a picture half drawn where it is seen waits until whole
  if (shown == presented_shown_ &&
      (shown ? graphics.generation() == presented_graphics_ : text.generation() == presented_text_)) {
    return;
  }
  presenter_->present(graphics, text);
  if (lost_connection()) return;
  ++presents_;
  last_present_ = now;
  presented_shown_ = shown;
  presented_graphics_ = graphics.generation();
  presented_text_ = text.generation();
}

// A window whose display server went away: one line says so, the display in progress takes
// its exit path as on a close, and the program goes on headless (no window is opened again:
// the desktop libraries still hold the broken connection).
bool Video::lost_connection() {
  std::string server;
  if (!presenter_->lost(server)) return false;
  presenter_.reset();
  window_lost_ = true;
  closed_by_operator_ = true;
  if (taking_keys_) close_requested_ = true;
  std::fprintf(stderr, "daq: the display window is lost (the connection to %s broke); the display goes on headless\n",
               server.empty() ? "the display server" : server.c_str());
  return true;
}

// The visible page as daq-YYYYMMDD-HHMMSS.png in the current folder; a name already taken
// gets -1, -2 ... so no picture replaces another.
void Video::snapshot_to_cwd() {
  char stamp[32];
  std::time_t t = std::time(nullptr);
  struct tm local;
  localtime_r(&t, &local);
  std::strftime(stamp, sizeof stamp, "daq-%Y%m%d-%H%M%S", &local);
  std::string path = std::string(stamp) + ".png";
  struct stat st;
  // lstat also finds a symbolic link whose target is missing, so such a name counts as taken.
  for (int n = 1; lstat(path.c_str(), &st) == 0; ++n) path = std::string(stamp) + "-" + std::to_string(n) + ".png";
  std::string error;
  FILE* out = platform_.console.out();
  if (write_png(path, graphics.page_pixels(graphics.visual_page()), Graphics::kWidth, graphics.height(), error)) {
    std::fprintf(out, "\nPicture written to %s\n", path.c_str());
  } else {
    std::fprintf(out, "\nPicture not written: %s\n", error.c_str());
  }
  std::fflush(out);
}

}  // namespace daq
