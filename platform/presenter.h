#pragma once
// What shows the framebuffer to the operator: a window on the desktop, or nothing. The video
// device pumps it and presents through it at poll points.
#include <memory>
#include <string>

namespace daq {

class Graphics;
class Mouse;
class TextMirror;

// What the window reports back at a pump.
struct PresenterInput {
  // BIOS key codes of the keys pressed since the last pump, in order.
  int keys[64];
  int key_count = 0;
  bool closed = false;     // the operator closed the window
  bool snapshot = false;   // the host key for a picture (F12) was pressed
};

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Takes the window's events: keys and host keys into in, the pointer into mouse; follows a
  // pending set_position of the mouse.
  virtual void pump(Mouse& mouse, PresenterInput& in) = 0;
  // Shows the visible page of g, or the text screen when graphics are not shown.
  virtual void present(const Graphics& g, const TextMirror& text) = 0;
  // The connection to the display server broke (server names it): the window is gone and
  // must only be destroyed.
  virtual bool lost(std::string& server) const {
    (void)server;
    return false;
  }
};

// A window of the desktop (SDL2), or nullptr with the reason in why_not.
std::unique_ptr<Presenter> open_window(std::string& why_not);

}  // namespace daq
