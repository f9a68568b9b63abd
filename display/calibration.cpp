// Calibration inside the display: points entered at the cursor channel with their values,
// the least-squares line through them stored in the array, and a new start. The points are
// shared by every array; only the fitted line belongs to one.
#include <cstdio>

#include <cmath>

#include "display/plot.h"

namespace daq {

namespace {

// Both callers pass a format that takes an integer and two doubles, in the order number, channel,
// value. With n of 0 nothing is printed.
void list_points(Daq& d, int n, const char* format) {
  for (int k = 1; k <= n; ++k)
    std::fprintf(d.console_out(), format, k, d.display.cal_channel[k], d.display.cal_value[k]);
}

bool one_channel(const Display& disp, int n) {
  // add_cal_point stores whole channel numbers, so an exact float comparison is enough.
  for (int k = 2; k <= n; ++k)
    if (disp.cal_channel[k] != disp.cal_channel[1]) return false;
  return true;
}

}  // namespace

Step add_cal_point(Daq& d, PlotView& v) {
  Display& disp = d.display;
  const ArrayDescriptor& a = shown_array(d, v);
  enter_text_screen(d);
  if (a.ndat >= v.cal_points) v.cal_points = a.ndat;
  if (v.cal_points >= kCalPoints) {
    std::fprintf(d.console_out(),
                 "\nThe calibration table is full (%d points): alt-f fits them, R begins a new fit.\n", kCalPoints);
    press_enter_in_display(d);
    leave_text_screen(d);
    return Step::FullRedraw;
  }
  const int n = ++v.cal_points;
  std::fputs("\n  #  Channel      Value  \n\n", d.console_out());
  list_points(d, n - 1, "%3d   %7f     %7f     \n");
  disp.cal_channel[n] = v.cursor_channel;
  std::fprintf(d.console_out(), "Type a New Value for  this Channel %5d\n Value = ", v.cursor_channel);
  char line[256];
  float value;
  if (read_prompt_line(d, line, sizeof line) && std::sscanf(line, "%f", &value) == 1 && std::isfinite(value))
    disp.cal_value[n] = value;  // "inf" or "nan" is no value
  leave_text_screen(d);
  return Step::FullRedraw;
}

Step fit_calibration(Daq& d, PlotView& v) {
  const int n = v.cal_points;
  if (n <= 1) return Step::FullRedraw;
  Display& disp = d.display;
  ArrayDescriptor& a = d.store.array_table[v.array];
  FILE* out = d.console_out();
  enter_text_screen(d);
  std::fputs("\nPeak      Channel         Value\n\n", out);
  list_points(d, n, " %3d      %7f       %7f\n");
  if (one_channel(disp, n)) {
    // A line through points that share one channel has no slope: the calibration stays.
    std::fputs("\nAll points lie on one channel: no line can be fitted; the calibration is unchanged.\n", out);
    press_enter_in_display(d);
    leave_text_screen(d);
    return Step::FullRedraw;
  }
  // The sums in double: in float, channels close together (4000, 4001, 4002) cancel to a
  // zero denominator and the line would be infinite.
  double sx = 0, sy = 0, sxy = 0, sxx = 0;
  for (int k = 1; k <= n; ++k) {
    const double x = disp.cal_channel[k], y = disp.cal_value[k];
    sx += x;
    sy += y;
    sxy += x * y;
    sxx += x * x;
  }
  const double dn = n;
  const double fitted_slope = (sx * sy / dn - sxy) / (sx * sx / dn - sxx);
  const double fitted_intercept = (sy - fitted_slope * sx) / dn;
  // The line is stored in floats, and the cursor's value on every channel of the array is
  // shown as a whole number: a line that gives no finite value there is not taken.
  auto fits = [&](double value) { return std::isfinite(value) && std::fabs(value) < 9.0e18; };
  const double last = a.length > 0 ? a.length - 1 : 0;
  const float slope = static_cast<float>(fitted_slope), intercept = static_cast<float>(fitted_intercept);
  if (!fits(fitted_slope) || !fits(fitted_intercept) || !fits(slope) || !fits(intercept) ||
      !fits(static_cast<double>(slope) * last + intercept) || !fits(slope * static_cast<float>(last) + intercept)) {
    std::fputs("\nThe points give no line that can be fitted; the calibration is unchanged.\n", out);
    press_enter_in_display(d);
    leave_text_screen(d);
    return Step::FullRedraw;
  }
  a.cal_slope = slope;
  a.cal_intercept = intercept;
  a.ndat = static_cast<int16_t>(n);
  std::fputs(" Fit Parameters for Linear Least Square Fit ", out);
  std::fprintf(out, " \nSlope = %3f\n Intercept = %3f\n", slope, intercept);
  press_enter_in_display(d);
  leave_text_screen(d);
  return Step::FullRedraw;
}

Step forget_calibration(Daq& d, PlotView& v) {
  v.cal_points = 0;
  // Left above 0, ndat would bring the old count back in add_cal_point. The fitted slope and
  // intercept stay as they are.
  d.store.array_table[v.array].ndat = 0;
  return Step::FullRedraw;
}

}  // namespace daq
