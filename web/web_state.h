#pragma once
// The web view's part of the system: the running view, if any, and where it is.
#include <memory>
#include <string>

namespace daq {

class WebView;

struct Web {
  Web();
  ~Web();
  std::unique_ptr<WebView> view;  // null when the view is off
  std::string url;                // "http://127.0.0.1:8053/" while it runs
  bool token_required = false;
};

}  // namespace daq
