#pragma once
// What the last peaks command found, for the script operation &_peak: the array it searched,
// that array's calibration at the time, and its fitted peaks in channel order.
#include <string>
#include <vector>

namespace daq {

struct PeakFigures {
  double centroid = 0, dcentroid = 0, fwhm = 0, dfwhm = 0, area = 0, darea = 0;
};

struct Peaks {
  std::string array;
  bool calibrated = false;
  float cal_slope = 0, cal_intercept = 0;
  std::vector<PeakFigures> last;
};

}  // namespace daq
