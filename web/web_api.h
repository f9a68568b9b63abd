#pragma once
// The web view's JSON interface, answered at the poll from the system's tables:
//
//   /api/status                    the figures of the status command
//   /api/arrays                    every live array: name, type, length, total, vectors,
//                                  calibration (two or more points)
//   /api/arrays/NAME               its channels (start, stop: an inclusive range;
//                                  format=csv), a two-parameter array also as a 64 x 64
//                                  matrix, rows y = 0 to 63 of x = 0 to 63
//   /api/arrays/NAME/changes?since=N  the channels changed since counter N
//
// Nothing here changes the system.
#include "web/change_tracker.h"
#include "web/request_queue.h"

namespace daq {

struct Daq;

// The largest answer made at one look: the channels of the longest array.
inline constexpr int32_t kMaxChannelsPerAnswer = kMaxArrayLength;

WebAnswer answer_request(Daq& d, ChangeTracker& tracker, const WebRequest& request);

// A JSON error answer: {"error": text}.
WebAnswer error_answer(int status, std::string_view text);

}  // namespace daq
