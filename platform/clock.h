#pragma once
// The PC timer tick clock: 18.2 ticks per second since the program started. The host
// backend reads the monotonic clock, so it never jumps at midnight or when the wall clock is
// set; tests switch to a manual clock they advance themselves.
#include <chrono>
#include <cstdint>

namespace daq {

inline constexpr double kTicksPerSecond = 18.2;

class Clock {
 public:
  Clock() : start_(std::chrono::steady_clock::now()) {}

  // Seconds since start (real time, or the manual reading).
  double seconds() const {
    if (manual_) return manual_seconds_;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  double ticks() const { return seconds() * kTicksPerSecond; }

  void set_manual(double seconds = 0) { manual_ = true; manual_seconds_ = seconds; }
  void advance(double seconds) { manual_seconds_ += seconds; }
  bool manual() const { return manual_; }

 private:
  std::chrono::steady_clock::time_point start_;
  bool manual_ = false;
  double manual_seconds_ = 0;
};

}  // namespace daq
