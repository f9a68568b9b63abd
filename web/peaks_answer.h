#pragma once
// The web view's answer for /api/arrays/NAME/peaks: the peaks of a one-parameter array found
// and fitted as the peaks command does it, with each fitted region's parameters so that a page
// can draw the curves.
#include "web/request_queue.h"

namespace daq {

struct Daq;

// The array at index; start, stop, sigma and threshold from the request. Changes nothing.
WebAnswer peaks_answer(Daq& d, int index, const WebRequest& request);

}  // namespace daq
