#pragma once
// The web view's answer for /api/arrays/NAME/peaks: the peaks of a one-parameter array found
// and fitted as the peaks command does it, with each fitted region's parameters so that a page
// can draw the curves. The poll checks the request and copies the channels (one step, as an
// array's answer is); the search and its JSON are made from the copy by a worker thread, which
// never touches the system, and the poll hands the answer over when it is there.
#include <cstdint>
#include <string>
#include <vector>

#include "peaks/peak_search.h"
#include "web/request_queue.h"

namespace daq {

struct Daq;

struct PeaksWork {
  std::string name;
  std::vector<uint16_t> channels;
  float cal_slope = 0, cal_intercept = 0;
  int16_t ndat = 0;
  PeakOptions options;
};

// At the poll: the array at index and the request's start, stop, sigma and threshold; false
// with the error answer when the request cannot be answered.
bool prepare_peaks(Daq& d, int index, const WebRequest& request, PeaksWork& work, WebAnswer& error);
// On any thread: the answer from the copy.
WebAnswer peaks_json(const PeaksWork& work);

}  // namespace daq
