// The window lives in a module of its own (platform/window_sdl.cpp, daq_window.so), loaded the
// first time a window is wanted: the desktop's libraries (SDL2 and the X, Wayland and sound
// libraries it brings) are then mapped only by a program that shows a window.
#include <string>

#include "platform/modules.h"
#include "platform/presenter.h"

#ifndef DAQ_WINDOW_MODULE
#define DAQ_WINDOW_MODULE ""
#endif

namespace daq {

std::unique_ptr<Presenter> open_window(std::string& why_not) {
  using OpenWindow = Presenter* (*)(std::string*);
  auto open = reinterpret_cast<OpenWindow>(module_entry("daq_window.so", DAQ_WINDOW_MODULE, "daq_open_window", why_not));
  if (!open) return nullptr;
  return std::unique_ptr<Presenter>(open(&why_not));
}

}  // namespace daq
