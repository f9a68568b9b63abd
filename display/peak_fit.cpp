// The peak-fit screen: one peak of a spectrum between a start and a stop channel on the
// 640 x 480 page, with a straight background between the counts at the two ends, the net
// counts, their area (yield), centroid and standard deviation, and for type-0 spectra the
// Gaussian of that mean, deviation and height. Undefined figures (no yield, a variance that
// is not positive, an empty range) are not shown, and the screen keeps working.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "display/plot.h"
#include "platform/keys.h"

namespace daq {

namespace {

// Bottom row of the 480-row page. fit_y takes one more row off, so a count of zero sits on row
// 478, just above the frame.
constexpr float kFitBottom = 479.0f;

// State of one peak_fit call, carried from one picture to the next. start and stop are floats
// because the quarter and page keys can leave fractions in them; draw_picture truncates both to
// whole channels.
struct PeakFit {
  int array = 0;
  float start = 0, stop = 0;
  float width = 0;
  int16_t centre = 0;
  uint32_t scale = 15;
  int16_t steps = 0;
  bool log = false, grid = false, cursor_on = false;
  int cursor_x = 320, cursor_y = 220;
  int drawn_x = 320, drawn_y = 220;
  int cursor_channel = 512;
  uint32_t cursor_counts = 0;
  // What cursor_box last wrote, kept so that it can write the same digits in black before the new
  // ones.
  int shown_channel = 0;
  uint32_t shown_counts = 0;
  float home_start = 0, top_channel = 1000;
  float y_factor = 0, x_factor = 0;
  int32_t yield = 0;
  float raw_sum = 0, bck_sum = 0, peak = 0;
  double moment1 = 0, moment2 = 0;
  double net_sum = 0;  // the net counts summed exactly (the yield is truncated at every channel)
  float mean = 0, sdev = 0;
  bool stats = false;  // mean and deviation are defined
};

// What a key asks for: the marker moved (or nothing changed), a new picture, or the way out.
enum class FitKey { Marker, Redraw, Exit };

uint16_t counts_at(Daq& d, const PeakFit& f, int channel) {
  const ArrayDescriptor& a = d.store.array_table[f.array];
  // Channels outside the array count as zero, so a range key may carry stop past the end without a
  // read beyond the data.
  return channel >= 0 && channel < a.length ? a.data[channel] : 0;
}

// The pixel row of a count, linear or logarithmic; a count with no logarithm sits on the
// bottom line.
int fit_y(const PeakFit& f, double counts) {
  // With scale 512, y_factor is 439 / 512 = 0.857. A count of 256 then gives 479 - 219.5 - 1 =
  // 258.5, row 258; in log form a count of 99 gives 478 - 200 * 0.857 = 306.5, row 306. The 1
  // added to the count keeps zero on the bottom line, and a net count of -1 or less has no
  // logarithm.
  double y;
  if (!f.log) y = kFitBottom - static_cast<float>(counts * f.y_factor) - 1;
  else if (counts + 1 <= 0) y = kFitBottom - 1;
  else y = kFitBottom - 100 * std::log10(counts + 1) * f.y_factor - 1;
  int iy = static_cast<int>(y);
  // Tall counts are held at the top plot row so that they don't run into the header.
  return iy < kPlotTop ? kPlotTop : iy;
}

void fit_number(Graphics& g, int x, int y, double value) {
  char text[32];
  // Three significant digits keep the figure short enough for its header field: 12345 is written
  // as 1.23e+04.
  std::snprintf(text, sizeof text, "%.3g", value);
  g.out_text_xy(x, y, text);
}

void labels(Graphics& g) {
  g.set_color(colour::kLightGray);
  static const struct {
    int x, y;
    const char* text;
  } items[] = {{130, 5, "Scale  = "}, {130, 15, "Center = "}, {245, 25, "Yld = "},   {25, 25, "Ver = "},
               {25, 5, "Start = "},   {25, 15, "Stop  = "},   {515, 5, "Name  = "},  {360, 5, "Mean  = "},
               {360, 15, "StDev = "}, {245, 5, "Raw = "},     {245, 15, "Bck ="}};
  for (const auto& it : items) g.out_text_xy(it.x, it.y, it.text);
}

void grid(Graphics& g, const PeakFit& f) {
  g.set_color(colour::kLightGray);
  g.set_line_style(kUserBitLine, 0x1111, 1);
  for (int k = 1; k <= 9; ++k) {
    // Linear lines stand 44 rows apart, about a tenth of the 439-row full scale. In log form line
    // k marks a decade: at scale 512 the lines lie 85.7 rows apart, five fit, and the sixth would
    // pass the top, which ends the loop.
    int y = 44 * k + 40;
    if (f.log) {
      y = static_cast<int>(kFitBottom - static_cast<float>(100 * k * f.y_factor));
      if (y < kPlotTop) break;
    }
    g.line(1, y, 638, y);
  }
  for (int k = 1; k <= 9; ++k) g.line(64 * k, 41, 64 * k, 478);
  // The line style stays set in Graphics, so it must go back to solid or the lines drawn next
  // would be dotted too.
  g.set_line_style(kSolidLine, 0xFFFF, 1);
}

// Needs f.width of the current range, so draw_picture sets that first. Old digits go out in black
// before the new ones are written in white.
void cursor_box(Daq& d, PeakFit& f) {
  Graphics& g = d.platform.video.graphics;
  g.set_color(colour::kLightMagenta);
  g.rectangle(200, 60, 400, 100);
  g.rectangle(200, 45, 400, 60);
  g.set_fill_style(kHatchFill, colour::kMagenta);
  g.flood_fill(201, 46, colour::kLightMagenta);
  g.set_color(colour::kBlack);
  out_number(g, 330, 70, f.shown_channel);
  out_number(g, 330, 85, f.shown_counts);
  // The keys hold cursor_x between 1 and 638, so the channel stays inside the range: start 100,
  // width 200 and cursor_x 320 give 100.2 + 100, channel 200.
  f.cursor_channel = static_cast<int>(f.cursor_x / 639.0f * f.width + f.start);
  f.cursor_counts = counts_at(d, f, f.cursor_channel);
  g.set_color(colour::kWhite);
  f.shown_channel = f.cursor_channel;
  f.shown_counts = f.cursor_counts;
  out_number(g, 330, 70, f.shown_channel);
  out_number(g, 330, 85, f.shown_counts);
  g.set_color(colour::kLightGreen);
  g.out_text_xy(270, 50, "CURSOR");
  g.set_color(colour::kYellow);
  g.out_text_xy(250, 70, "Channel =");
  g.out_text_xy(250, 85, "Counts  =");
  g.line(f.cursor_x, f.cursor_y, f.cursor_x, f.cursor_y + 10);
  g.line(f.cursor_x - 3, f.cursor_y + 5, f.cursor_x + 3, f.cursor_y + 5);
}

void net_cross(Graphics& g, int x, int y) {
  static const int kOffsets[9][2] = {{0, 0}, {0, -1}, {0, 1}, {-1, 0}, {1, 0}, {0, -2}, {0, 2}, {-2, 0}, {2, 0}};
  for (const auto& o : kOffsets) g.put_pixel(x + o[0], y + o[1], colour::kLightGreen);
}

// The moments are divided by the exact sum of the net counts: the yield shown is truncated at
// every channel, and dividing by it would shift the mean and shrink the deviation of a real
// peak by far more than its last digit.
void finish_statistics(PeakFit& f) {
  f.stats = false;
  // Both sums are divisors or stand for an empty peak; stats stays false and values then leaves
  // out the mean, the deviation and the curve.
  if (f.yield == 0 || f.net_sum == 0) return;
  const double mean = f.moment1 / f.net_sum;
  const double variance = f.moment2 / f.net_sum - mean * mean;
  // Written as a negated test so that a NaN variance is turned away as well as zero or a negative
  // one.
  if (!(variance > 0)) return;
  // The moments count from the first channel, so start is added back. Net counts 1, 2, 1 at
  // offsets 1, 2, 3 give mean 8 / 4 = 2 and variance 18 / 4 - 4 = 0.5; with start 100 the mean
  // shown is 102.
  f.mean = static_cast<float>(mean + f.start);
  f.sdev = static_cast<float>(std::sqrt(variance));
  f.stats = true;
}

void dashed_line(Graphics& g, int x, int c) {
  g.set_color(c);
  // The dashes come from the line style that values sets before calling.
  g.line(x, 478, x, 40);
}

void values(Daq& d, const PeakFit& f) {
  Graphics& g = d.platform.video.graphics;
  const ArrayDescriptor& a = d.store.array_table[f.array];
  g.set_color(colour::kWhite);
  if (f.log) g.out_text_xy(200, 5, "Log");
  else out_number(g, 200, 5, f.scale);
  out_number(g, 200, 15, f.centre);
  out_number(g, 295, 25, f.yield);
  g.out_text_xy(90, 25, "Fit V3");
  out_number(g, 90, 5, static_cast<int>(f.start));
  out_number(g, 90, 15, static_cast<int>(f.stop));
  g.set_color(colour::kLightGreen);
  g.out_text_xy(515, 15, a.name);
  // For ranges of 500 channels or more the sums, the statistics and the curve are left out; the
  // yield above is still shown.
  if (static_cast<int>(f.stop) - static_cast<int>(f.start) >= 500) return;
  g.set_color(colour::kWhite);
  fit_number(g, 295, 5, f.raw_sum);
  fit_number(g, 295, 15, f.bck_sum);
  if (!f.stats) return;
  fit_number(g, 425, 5, f.mean);
  fit_number(g, 425, 15, f.sdev);
  g.set_line_style(kUserBitLine, 0x3000, 1);
  // Pixels are counted from the left end of the range, so the mean is taken back to an offset from
  // start.
  const float centre = f.mean - f.start;
  dashed_line(g, static_cast<int>((centre - f.sdev) * f.x_factor), colour::kLightGreen);
  dashed_line(g, static_cast<int>((centre + f.sdev) * f.x_factor), colour::kLightGreen);
  dashed_line(g, static_cast<int>(centre * f.x_factor), colour::kLightBlue);
  g.set_line_style(kSolidLine, 0xFFFF, 1);
  if (a.type != 0) return;
  g.set_color(colour::kWhite);
  g.move_to(0, 479);
  for (int i = static_cast<int>(f.start); i <= static_cast<int>(f.stop); ++i) {
    const float s = (i - f.mean) / f.sdev;
    const float gauss = static_cast<float>(0.3989423 * std::exp(-s * s / 2.0));
    // The constant cancels out, leaving peak * exp(-s * s / 2): the full peak height at the mean
    // and about 0.61 of it one deviation away. fit_y makes the curve follow the linear or log
    // scale of the dots.
    const double h = gauss / 0.3989423 * f.peak;
    g.line_to(static_cast<int>((i - static_cast<int>(f.start)) * f.x_factor) + 1, fit_y(f, h));
  }
}

// Range and scale keys; the cursor keys answer None (the marker moved or not).
FitKey fit_key(Daq& d, PeakFit& f, int key) {
  // Changes f alone and draws no picture; peak_fit acts on the answer. Cases that end in break
  // answer Redraw, and so does an unknown key.
  switch (key) {
    case key::Left:
      // The marker moves; at the left edge the range widens instead.
      if (f.cursor_x > 10) {
        f.cursor_x -= 10;
        return FitKey::Marker;
      }
      // Widens by 50 channels and then snaps to the limit: 120, 70, 20, 0. At the limit nothing
      // changes and the answer is Marker.
      if (f.start > f.home_start + 50) f.start -= 50;
      else if (f.start != f.home_start) f.start = f.home_start;
      else return FitKey::Marker;
      return FitKey::Redraw;
    case key::Right:
      if (f.cursor_x < 629) {
        f.cursor_x += 10;
        return FitKey::Marker;
      }
      if (f.stop < f.top_channel - 50) f.stop += 50;
      else if (f.stop != f.top_channel) f.stop = f.top_channel;
      else return FitKey::Marker;
      return FitKey::Redraw;
    case 0x7300: if (f.cursor_x > 2) f.cursor_x -= 1; return FitKey::Marker;
    case 0x7400: if (f.cursor_x < 638) f.cursor_x += 1; return FitKey::Marker;
    case key::Up: if (f.cursor_y > 50) f.cursor_y -= 10; return FitKey::Marker;
    case key::Down: if (f.cursor_y < 460) f.cursor_y += 10; return FitKey::Marker;
    // The cursor's place becomes the new start: 100 to 300 with cursor_x 320 gives 200.16. The
    // fraction is kept in start.
    case key::PageUp: f.start = f.start + (f.stop - f.start) * f.cursor_x / 639; break;
    case key::PageDown: f.stop = f.start + (f.stop - f.start) * f.cursor_x / 639; break;
    case 0x0231: f.stop = f.start + f.width / 4; break;
    // start moves first, so stop is reckoned from the new start. f.width still holds the width of
    // the last picture, as draw_picture alone sets it.
    case 0x0332: f.start += f.width / 4; f.stop = f.start + f.width / 4; break;
    case 0x0433: f.start += 2 * f.width / 4; f.stop = f.start + f.width / 4; break;
    case 0x0534:
      f.start += 3 * f.width / 4;
      // width counts both end channels, so the last quarter would end one too far: 0 to 399 gives
      // 300 + 100 = 400, cut to top_channel.
      f.stop = std::min(f.start + f.width / 4, f.top_channel);
      break;
    case key::Home: f.start = f.home_start; f.stop = f.top_channel; break;
    case key::KeypadPlus:
      // Doubling the full scale halves the height of the picture; the limits are 65536 here and 16
      // for the minus key.
      f.scale = std::min<uint32_t>(static_cast<uint32_t>(f.scale * 2.0), 65536);
      if (f.steps < 12) f.steps++;
      break;
    case key::KeypadMinus:
      f.scale = std::max<uint32_t>(static_cast<uint32_t>(f.scale / 2.0), 16);
      if (f.steps > 0) f.steps--;
      break;
    case 0x264C: f.log = true; f.steps = 5; f.scale = 512; break;  // L
    // The scale is left as it is, so after L the linear picture starts from 512 unless plus or
    // minus changed it.
    case 0x266C: f.log = false; break;                              // l
    case 0x2247: f.grid = true; break;                              // G
    case 0x2267: f.grid = false; break;                             // g
    case 0x353F: {                                                  // ?
      static const char* const lines[] = {
          "\n**  Fit 1.0 Data Fit Program. J.K.Ostrow 2-May-90  **\n\n",
          " F8 = dump screen to printer.\n",
          " F10 to plot Gausian fit.\n",
          " left, right, up, down arrows move cursor.\n",
          " <ctl>left-arrow and <ctl>right-arrow move cursor slower.\n",
          " PageUp   = set start channel to cursor channel.\n",
          " PageDown = set stop  channel to cursor channel.\n",
          " 1,2,3,4 = Display first, second, third, fourth quarter of display.\n",
          " Home = Display entire spectrum.\n",
          " + = Y scale * 2, - = Y scale / 2.\n",
          " l = linear display.\n L = log diaplay (100.0 log10(counts).\n",
          " g = no grid, G = grid.\n",
          " ctl x, alt x, esc = exit program.\n",
          "\n Press enter to continue....",
      };
      enter_text_screen(d);
      for (const char* line : lines) std::fputs(line, d.console_out());
      // No way back from the text screen is needed here: the Redraw answer makes peak_fit set the
      // graphics mode again. With no key to come, the fit ends.
      if (!wait_any_key(d)) return FitKey::Exit;
      break;
    }
    case 0x2D18:
    case key::Esc:
    case 0x2D00: return FitKey::Exit;
    default: break;
  }
  return FitKey::Redraw;
}

// Done is a whole picture with its figures, Restart asks for a new one with the moved marker, and
// Key means a key cut it short before the figures were written.
enum class Pass { Done, Restart, Key };

// One picture; a key pressed while it draws is left waiting for the caller.
Pass draw_picture(Daq& d, PeakFit& f) {
  Graphics& g = d.platform.video.graphics;
  Console& con = d.platform.console;
  const ArrayDescriptor& a = d.store.array_table[f.array];
  f.width = f.stop - f.start + 1;
  const int first = static_cast<int>(f.start), last = static_cast<int>(f.stop);
  f.centre = static_cast<int16_t>((f.stop - f.start) / 2 + f.start);
  g.clear_viewport();
  g.set_color(colour::kLightCyan);
  g.rectangle(0, 0, 639, 479);
  g.rectangle(0, 0, 639, 40);
  g.rectangle(0, 0, 639, 38);
  labels(g);
  f.y_factor = (kFitBottom - 40.0f) / static_cast<float>(f.scale);
  f.x_factor = 639.0f / f.width;
  if (f.grid) grid(g, f);
  if (f.cursor_on) cursor_box(d, f);
  // A pass may have been cut short partway, so the sums start from zero in every picture.
  f.yield = 0;
  f.raw_sum = f.bck_sum = f.peak = 0;
  f.moment1 = f.moment2 = f.net_sum = 0;
  f.stats = false;
  const float b0 = counts_at(d, f, first), b1 = counts_at(d, f, last);
  // A range of one channel has no run to divide by, so its background is flat. Ends of 10 and 20
  // counts over five channels give a slope of 2.5; at offset 2 the background is 15, and 50 counts
  // there leave a net of 35.
  const float slope = last != first ? (b1 - b0) / (f.stop - f.start) : 0;
  for (int i = first; i <= last; ++i) {
    const uint16_t v = counts_at(d, f, i);
    const int dx = i - first;
    const int x = static_cast<int>(dx * f.x_factor) + 1;
    g.put_pixel(x, fit_y(f, v), colour::kWhite);
    const float bg = slope * dx + b0;
    g.put_pixel(x, static_cast<int>(kFitBottom - bg * f.y_factor - 1), colour::kGreen);
    const float net = v - bg;
    net_cross(g, x, fit_y(f, net));
    // Truncated to a whole number at each channel: two nets of 2.7 give 2 and then 4, while
    // net_sum holds 5.4.
    f.yield = static_cast<int32_t>(f.yield + net);
    f.net_sum += net;
    f.raw_sum += v;
    f.bck_sum += bg;
    if (net > f.peak) f.peak = net;
    f.moment1 += dx * static_cast<double>(net);
    f.moment2 += static_cast<double>(dx) * dx * net;
    if ((f.cursor_x != f.drawn_x || f.cursor_y != f.drawn_y) && a.type == 0) {
      // The drawn position is brought up to date before the restart; otherwise the next pass would
      // find the same difference and restart without end.
      f.drawn_x = f.cursor_x;
      f.drawn_y = f.cursor_y;
      f.cursor_on = true;
      return Pass::Restart;
    }
    d.platform.poll();
    // The key is looked at but not taken, so peak_fit can still read it.
    if (con.key_buffered()) return Pass::Key;
  }
  // Must run before values, which reads stats, mean and sdev.
  finish_statistics(f);
  values(d, f);
  return Pass::Done;
}

}  // namespace

// Draws, waits for a key, lets fit_key change the range or scale, and draws again until an exit
// key or the end of input. The graphics mode found on entry is not restored here.
void peak_fit(Daq& d, int first_channel, int last_channel, int array, uint32_t full_scale, int16_t scale_steps) {
  Graphics& g = d.platform.video.graphics;
  const ArrayDescriptor& a = d.store.array_table[array];
  PeakFit f;
  f.array = array;
  f.start = static_cast<float>(first_channel);
  f.stop = static_cast<float>(last_channel);
  f.scale = full_scale;
  f.steps = scale_steps;
  // The range ends at the last channel of the array, but at 1000 at most: length 512 gives 511,
  // length 4096 gives 1000.
  f.top_channel = a.length < 1001 ? static_cast<float>(a.length - 1) : 1000;
  g.set_graph_mode(kVgaHi);
  bool draw = true;
  for (;;) {
    bool interrupted = false;
    int key = 0;
    if (draw) {
      Pass p = draw_picture(d, f);
      // draw is still true here, so the loop goes straight into a new picture without waiting for
      // a key.
      if (p == Pass::Restart) continue;
      interrupted = p == Pass::Key;
      draw = false;
    }
    // After a cut-short picture the key is already in the buffer; otherwise the loop waits, and
    // ends when no key can come.
    if (interrupted) key = d.platform.console.read_key();
    else if (!wait_any_key(d, &key)) break;
    if (key < 0) break;
    const int old_x = f.cursor_x, old_y = f.cursor_y;
    FitKey action = fit_key(d, f, key);
    if (action == FitKey::Exit) break;
    if (action == FitKey::Marker) {
      // A picture cut short is drawn again; a whole one only when the marker moved.
      const bool moved = f.cursor_x != old_x || f.cursor_y != old_y;
      // Spectra of other types show no marker, so a move alone brings no new picture for them,
      // though cursor_x still moves for the page keys.
      draw = interrupted || (moved && a.type == 0);
      continue;
    }
    g.set_graph_mode(kVgaHi);
    // The cursor box stays hidden on the new picture until the marker moves again and draw_picture
    // turns it back on.
    f.cursor_on = false;
    draw = true;
  }
  // Each way out of the loop comes through here, so the last page can be saved whichever way the
  // fit ended.
  write_snapshot(d);
}

}  // namespace daq
