#pragma once
namespace daq {

// A device or service that needs to run at poll points.
class Poller {
 public:
  virtual ~Poller() = default;
  virtual void poll_now() = 0;
};

}  // namespace daq
