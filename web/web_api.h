#pragma once
// The web view's JSON interface, answered at the poll from the system's tables:
//
//   /api/status                    the figures of the status command
//   /api/arrays                    every live array: id (its index in the table), name, type,
//                                  length, total, vectors, calibration (two or more points)
//   /api/arrays/NAME, /api/arrays/id/ID
//                                  its channels (start, stop: an inclusive range;
//                                  format=csv), a two-parameter array also as a 64 x 64
//                                  matrix, rows y = 0 to 63 of x = 0 to 63
//   /api/arrays/NAME/changes?since=N, /api/arrays/id/ID/changes?since=N
//                                  the channels changed since counter N
//   /api/arrays/NAME/peaks, /api/arrays/id/ID/peaks
//                                  its peaks found and fitted (start, stop, sigma,
//                                  threshold), with each region's curve (peaks_answer.h)
//
// Nothing here changes the system.
#include <chrono>
#include <future>

#include "web/change_tracker.h"
#include "web/json.h"
#include "web/request_queue.h"

namespace daq {

struct Daq;

// One request's answer, made at the poll in steps of bounded time. An array's answer is one
// step, of at most its channels (32767); the status is one step over the routed arrays, as
// the status command sums them; the list sums the channels of its arrays over as many steps
// as their size needs, each array whole at one moment; the peaks answer copies the array's
// channels in one step and is made from the copy by a worker thread, taken at a later step.
class AnswerJob {
 public:
  using Clock = std::chrono::steady_clock;
  explicit AnswerJob(WebRequest request) : request_(std::move(request)) {}

  // Works on the answer until it is done or until has passed (one array of the list at least).
  void step(Daq& d, ChangeTracker& tracker, Clock::time_point until);
  bool done() const { return done_; }
  WebAnswer take() { return std::move(answer_); }

 private:
  bool list_step(Daq& d, Clock::time_point until);

  WebRequest request_;
  WebAnswer answer_;
  bool done_ = false;
  JsonWriter list_;
  int next_array_ = -1;  // the list's next table index; -1 before its first step
  std::future<WebAnswer> worker_;  // an answer made from a copy off the foreground (the peaks)
};

// Whether an answer reads many channels (the list, an array's range or changes of more than
// kSmallAnswerChannels): such answers share a part of the poll's time of their own.
constexpr int64_t kSmallAnswerChannels = 4096;
bool large_answer(Daq& d, const WebRequest& request);

// The whole answer at once.
WebAnswer answer_request(Daq& d, ChangeTracker& tracker, const WebRequest& request);


}  // namespace daq
