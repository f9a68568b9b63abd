#pragma once
// The mouse as the display reads it through the mouse driver: reset, read position and
// buttons, set position, in screen pixels of the page shown. The presenter keeps it up to
// date from the window's pointer; without a window it stays where the program puts it, with
// no button pressed.
namespace daq {

class Mouse {
 public:
  static constexpr int kLeft = 1, kRight = 2, kMiddle = 4;

  // Driver function 0: the pointer to the centre of the screen, no button pressed.
  void reset() { set_position(320, 175); buttons_ = 0; }
  // Driver function 3.
  int buttons() const { return buttons_ & 7; }
  int x() const { return x_ & 0x3FF; }
  int y() const { return y_ & 0x3FF; }
  // Driver function 4: the pointer moves there (the window warps its pointer at its next
  // pump).
  void set_position(int x, int y) {
    x_ = x;
    y_ = y;
    warp_pending_ = true;
  }

  // The presenter's side: where the pointer is and which buttons are down.
  void device_moved(int x, int y) { x_ = x; y_ = y; }
  void device_buttons(int buttons) { buttons_ = buttons; }
  // True once after each set_position: the window's pointer must follow.
  bool take_warp() {
    bool w = warp_pending_;
    warp_pending_ = false;
    return w;
  }

 private:
  int x_ = 320, y_ = 175;
  int buttons_ = 0;
  bool warp_pending_ = false;
};

}  // namespace daq
