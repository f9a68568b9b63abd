// Channels to pixels in the one-parameter modes: the mapping, the linear and logarithmic
// scales with the autoscale, the dotted grid, the overlay, the cursor marker and read-outs
// and the gate-set markers. Every float-to-integer conversion truncates toward zero, and the
// arithmetic keeps the widths the screen was designed with (float factors, double sums), so
// every dot lands on the pixel the operators know.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "display/plot.h"

namespace daq {

namespace {

constexpr float kPlotHeight = kBottomEdge - 40.0f;  // 309 pixels from the header to the bottom

// The displayed channels that lie inside the array.
void channel_bounds(Daq& d, const PlotView& v, int& from, int& to) {
  const ArrayDescriptor& a = shown_array(d, v);
  // A view whose start lies below 0 or whose stop lies past the array is cut to real channels. An
  // array of length 0 gives to = -1, below from, so a loop over the range does not run.
  from = std::max(0, static_cast<int>(v.start_channel));
  to = std::min(static_cast<int>(v.stop_channel), a.length - 1);
}

// The cross is drawn in the current colour, so update_marker removes it by calling this again in
// black with the old position.
void marker_lines(Graphics& g, int x, int y) {
  g.line(x, y, x, y + 10);
  g.line(x - 3, y + 5, x + 3, y + 5);
}

// In the row mode the read-out is the column within the row: channel 130 is shown as 2, since 130
// = 2 x 64 + 2.
int readout_channel(const PlotView& v) { return v.mode == kModeRow ? v.cursor_channel % 64 : v.cursor_channel; }

void gate_set_markers(Daq& d, PlotView& v) {
  if (!gate_set_open(d, v)) return;
  Routing& r = d.routing;
  Graphics& g = d.platform.video.graphics;
  const RgateEntry& dir = r.rgate_table[v.gate_vector];
  g.set_color(colour::kWhite);
  // The entry at gate_vector works as a directory: its dv is the index of the first gate and its
  // lld the number of gates. In the entries it leads to, lld and uld are the two channel limits.
  // The kRgates test keeps a long set inside the table.
  for (int j = dir.dv; j < dir.dv + dir.lld && j < kRgates; ++j) {
    const RgateEntry& e = r.rgate_table[j];
    // With start channel 0 and width 1024, a limit at channel 512 gives 319.5 and lands on pixel
    // 319. A limit outside the view gives an x off the picture; it is not skipped here.
    int x1 = static_cast<int>((e.lld - v.start_channel) * 639.0 / v.width);
    int x2 = static_cast<int>((e.uld - v.start_channel) * 639.0 / v.width);
    g.line(x1, 48, x1, 2000);
    g.line(x2, 48, x2, 2000);
    // The left line carries the index of the gate, the right line the number of the set.
    out_number(g, x1 - 8, 40, j);
    out_number(g, x2 - 1, 40, v.gate_vector);
  }
}

void soft_key_labels(Graphics& g) {
  static const struct {
    int x;
    const char* text;
  } keys[] = {{20, "Exit"}, {84, "Fit"}, {148, "Zoom"}, {212, "Pan"}, {404, "Cnts"}, {468, "Auto"}, {532, "Grid"}, {596, "Home"}};
  g.set_color(colour::kLightCyan);
  for (const auto& k : keys) g.out_text_xy(k.x, 45, k.text);
}

// The channel and counts read-outs (and the row of a two-parameter array), remembered so the
// next refresh can erase them.
void write_readouts(Daq& d, PlotView& v) {
  Graphics& g = d.platform.video.graphics;
  g.set_color(colour::kWhite);
  // The drawn numbers are kept apart from the cursor fields, because those change before the next
  // erase.
  v.shown_channel = readout_channel(v);
  v.shown_counts = v.cursor_counts;
  out_number(g, 330, 65, v.shown_channel);
  out_number(g, 330, 80, v.shown_counts);
  if (v.mode == kModeRow) out_number(g, 330, 95, v.cursor_cell_y);
}

// Erasing means writing the same digits again in black, so this has to run before write_readouts
// replaces shown_channel and shown_counts.
void erase_readouts(Daq& d, const PlotView& v) {
  Graphics& g = d.platform.video.graphics;
  g.set_color(colour::kBlack);
  out_number(g, 330, 65, v.shown_channel);
  out_number(g, 330, 80, v.shown_counts);
  if (v.mode == kModeRow) out_number(g, 330, 95, v.cursor_cell_y);
}

// A cursor channel outside the array reads as 0 counts instead of indexing past the data.
uint16_t channel_counts(Daq& d, const PlotView& v, int channel) {
  const ArrayDescriptor& a = shown_array(d, v);
  return channel >= 0 && channel < a.length ? a.data[channel] : 0;
}

}  // namespace

bool gate_set_open(const Daq& d, const PlotView& v) {
  const Routing& r = d.routing;
  // The range tests on gate_vector come before the mark is looked up, because the vector is used
  // as an index there.
  return r.rgate_table[149].dv == 999 && v.gate_vector >= 0 && v.gate_vector < kVectors &&
         r.gate_vector_mark[v.gate_vector] == 1;
}

const ArrayDescriptor& shown_array(Daq& d, const PlotView& v) { return d.store.array_table[v.array]; }

void out_number(Graphics& g, int x, int y, long value) {
  // The longest 64-bit value takes 20 characters with its sign, so 24 bytes hold it and the
  // terminator.
  char text[24];
  std::snprintf(text, sizeof text, "%ld", value);
  g.out_text_xy(x, y, text);
}

// The drawing functions read only these factors, so this must run again after y_full_scale or
// width changes. A full scale of 15 gives 20.6 pixels per count, one of 127 about 2.43.
void compute_scale_factors(PlotView& v) {
  v.y_factor = kPlotHeight / static_cast<float>(v.y_full_scale);
  v.x_factor = kRightEdge / v.width;
}

int pixel_x(const PlotView& v, int channel) { return spectrum_x(channel, v.first, v.x_factor); }

int pixel_y(const PlotView& v, uint16_t counts) { return spectrum_y(counts, v.y_factor, v.log_display); }

void fit_initial_scale(Daq& d, PlotView& v) {
  v.y_full_scale = 15;
  v.scale_steps = 0;
  int from, to;
  channel_bounds(d, v, from, to);
  const uint16_t* data = shown_array(d, v).data;
  // The full scale only grows during the scan and keeps the form 2^k - 1: a largest count of 100
  // goes 15, 31, 63, 127 in 3 steps. A 16-bit count stops it at 65535, after 12 steps at most.
  for (int i = from; i <= to; ++i)
    while (data[i] > v.y_full_scale) {
      v.y_full_scale = 2 * v.y_full_scale + 1;
      v.scale_steps++;
    }
}

// Works out in probe_scale the full scale the visible counts need and compares it with the one in
// use; the Step returned tells the caller what must be redrawn.
Step check_autoscale(Daq& d, PlotView& v) {
  v.probe_scale = 15;
  const ArrayDescriptor& a = shown_array(d, v);
  const int to = std::min(v.last, a.length - 1);
  for (int i = v.first; i <= to; ++i)
    while (a.data[i] > v.probe_scale) v.probe_scale = 2 * v.probe_scale + 1;
  if (v.probe_scale > v.y_full_scale) {
    // The scale climbs one doubling per call, not straight to probe_scale: from 15 with a need for
    // 127 it takes three calls, each asking for a full redraw.
    v.y_full_scale = std::min<uint32_t>(2 * v.y_full_scale + 1, 65535);
    if (v.scale_steps < 12) v.scale_steps++;
    return Step::FullRedraw;
  }
  // When a smaller scale would do, nothing is changed here; lowering it is left to whoever handles
  // ViewReset.
  if (v.probe_scale < v.y_full_scale) return Step::ViewReset;
  return Step::Continue;
}

namespace {

constexpr int kRun = 64;

// The pixels of n channels from `from`. With n a constant the compiler keeps the loop in
// vector registers.
template <int N>
uint32_t run_pixels(const uint16_t* data, int from, int first, float x_factor, float y_factor, int* xs, int* ys) {
  // A run of 64 channels adds at most 64 x 65535 = 4194240, far inside 32 bits.
  uint32_t sum = 0;
  for (int k = 0; k < N; ++k) {
    const uint16_t counts = data[from + k];
    ys[k] = spectrum_y_linear(counts, y_factor);
    xs[k] = spectrum_x(from + k, first, x_factor);
    sum += counts;
  }
  return sum;
}

// Handles the short last run and every logarithmic run. Its linear branch uses the same two
// functions as run_pixels, so a channel gets the same pixel whichever path draws it.
uint32_t some_pixels(const uint16_t* data, int from, int n, int first, float x_factor, float y_factor, bool log,
                     int* xs, int* ys) {
  uint32_t sum = 0;
  for (int k = 0; k < n; ++k) {
    const uint16_t counts = data[from + k];
    ys[k] = log ? spectrum_y(counts, y_factor, true) : spectrum_y_linear(counts, y_factor);
    xs[k] = spectrum_x(from + k, first, x_factor);
    sum += counts;
  }
  return sum;
}

}  // namespace

// Moves the dots of channels from to to, both included, and adds their counts to v.sum. The range
// is not checked against the array length, so the caller must keep it inside; a range with to
// below from draws nothing.
void draw_channels(Daq& d, PlotView& v, int from, int to) {
  Graphics& g = d.platform.video.graphics;
  // Everything the loops read is in locals: the page is bytes, and a store through it could
  // otherwise be taken to change any of them.
  uint8_t* const page = g.active_pixels();
  const unsigned height = static_cast<unsigned>(g.height());
  const uint16_t* const data = shown_array(d, v).data;
  uint16_t* const dot_x = d.display.dot_x;
  uint16_t* const dot_y = d.display.dot_y;
  const float x_factor = v.x_factor, y_factor = v.y_factor;
  const int first = v.first;
  const bool log = v.log_display;
  uint32_t sum = 0;
  int xs[kRun], ys[kRun];
  for (int run = from; run <= to; run += kRun) {
    // Channels 0 to 99 make one run of 64 and one of 36; draw_channel comes through with n = 1.
    const int n = std::min(kRun, to - run + 1);
    // The pixels of the run first ...
    if (n == kRun && !log) sum += run_pixels<kRun>(data, run, first, x_factor, y_factor, xs, ys);
    else sum += some_pixels(data, run, n, first, x_factor, y_factor, log, xs, ys);
    // ... then each channel's old dot erased and its new one drawn.
    for (int k = 0; k < n; ++k) {
      const int i = run + k;
      // The erase comes before the draw, so a dot that has not moved ends up white. Remembered
      // positions off the page are passed over.
      if (dot_x[i] < Graphics::kWidth && dot_y[i] < height) page[dot_y[i] * Graphics::kWidth + dot_x[i]] = colour::kBlack;
      // The casts turn a negative pixel into a huge unsigned value, so one comparison rejects both
      // ends of the range.
      if (static_cast<unsigned>(xs[k]) < Graphics::kWidth && static_cast<unsigned>(ys[k]) < height)
        page[ys[k] * Graphics::kWidth + xs[k]] = colour::kWhite;
      // A position off the page is stored too: -1 becomes 65535, which the test at the next erase
      // rejects.
      dot_x[i] = static_cast<uint16_t>(xs[k]);
      dot_y[i] = static_cast<uint16_t>(ys[k]);
    }
  }
  v.sum += sum;
  // The dots were stored straight into the page, past the drawing calls of Graphics, so it is told
  // once at the end.
  g.drawn();
}

void draw_channel(Daq& d, PlotView& v, int i) { draw_channels(d, v, i, i); }

// The overlay is drawn with the scale factors of the view, not with a scale of its own, so its
// heights compare directly with the shown spectrum. Its dots are not entered in dot_x and dot_y,
// so draw_channels will not erase them as overlay dots.
void draw_overlay(Daq& d, PlotView& v) {
  Graphics& g = d.platform.video.graphics;
  const ArrayDescriptor& over = d.store.array_table[v.overlay];
  g.set_color(colour::kLightGreen);
  g.move_to(0, 349);
  for (int i = v.first; i <= v.last && i < over.length; ++i)
    g.put_pixel(pixel_x(v, i), pixel_y(v, over.data[i]), colour::kLightGreen);
}

void draw_grid(Daq& d, PlotView& v) {
  Graphics& g = d.platform.video.graphics;
  g.set_color(colour::kLightGray);
  // The pattern 0x1111 sets one bit in four, which gives the dots.
  g.set_line_style(kUserBitLine, 0x1111, 1);
  for (int k = 1; k <= 9; ++k) {
    int y;
    if (v.log_display) {
      // One line per factor of ten in counts. At the full scale 512 a decade is 60.35 pixels, so
      // the first lines fall at y 288 and 228; the loop ends once a line would lie above the plot.
      y = static_cast<int>(349.0 - static_cast<float>(100 * k * v.y_factor));
      if (y < kPlotTop) break;
    } else {
      // Tenths of the height, whatever the full scale: y is 70 for k = 1 and 318 for k = 9.
      y = static_cast<int>(k * (349.0 - 40.0) / 10.0 + 40.0);
    }
    g.line(1, y, 638, y);
  }
  for (int k = 1; k <= 9; ++k) g.line(64 * k - 1, 41, 64 * k - 1, 478);
  // The line style stays in force for later lines, so it is set back to solid or the markers would
  // come out dotted.
  g.set_line_style(kSolidLine, 0xFFFF, 1);
}

void refresh_cursor_values(Daq& d, PlotView& v) {
  Graphics& g = d.platform.video.graphics;
  // The old numbers must go before the cursor fields are recomputed and write_readouts remembers
  // new ones.
  erase_readouts(d, v);
  if (v.value_shown) {
    g.set_color(colour::kBlack);
    out_number(g, 330, 95, v.shown_value);
    v.value_shown = false;
  }
  v.cursor_channel = static_cast<int16_t>(v.cursor_x / v.x_factor + v.start_channel);
  v.cursor_counts = channel_counts(d, v, v.cursor_channel);
  // The read-outs follow the counts as they grow, not only when the marker moves.
  write_readouts(d, v);
  const ArrayDescriptor& a = shown_array(d, v);
  if (a.ndat >= 2) {
    v.cursor_value = v.cursor_channel * a.cal_slope + a.cal_intercept;
    // The truncated number is remembered, since the erase must repeat the digits that were drawn:
    // 60.5 is shown, and later erased, as 60.
    v.shown_value = static_cast<long>(v.cursor_value);
    v.value_shown = true;
    g.set_color(colour::kWhite);
    out_number(g, 330, 95, v.shown_value);
  }
}

void update_marker(Daq& d, PlotView& v) {
  Graphics& g = d.platform.video.graphics;
  Mouse& mouse = d.platform.video.mouse;
  g.set_color(colour::kBlack);
  marker_lines(g, v.old_marker_x, v.old_marker_y);
  erase_readouts(d, v);
  v.cursor_channel = static_cast<int16_t>(v.cursor_x / v.x_factor + v.start_channel);
  // The marker snaps to the pixel of its channel: with x_factor 1.5 and start channel 0, cursor_x
  // 100 gives channel 66 and marker_x 99.
  v.marker_x = static_cast<int16_t>((v.cursor_channel - v.start_channel) * v.x_factor);
  g.set_color(colour::kYellow);
  marker_lines(g, v.marker_x, v.marker_y);
  v.old_marker_x = v.marker_x;
  v.old_marker_y = v.marker_y;
  if (mouse.x() < 50 || mouse.x() > 600) {
    g.set_color(colour::kLightCyan);
    g.rectangle(0, 0, 639, 349);
  }
  v.cursor_on = true;
  g.set_color(colour::kLightMagenta);
  g.rectangle(230, 60, 400, 105);
  v.cursor_counts = channel_counts(d, v, v.cursor_channel);
  gate_set_markers(d, v);
  write_readouts(d, v);
  if (mouse.y() < 55) soft_key_labels(g);
  g.set_color(colour::kLightGreen);
  g.out_text_xy(300, 50, "CURSOR");
  g.set_color(colour::kYellow);
  g.out_text_xy(250, 65, "Channel =");
  g.out_text_xy(250, 80, "Counts  =");
  g.out_text_xy(250, 95, v.mode == kModeRow ? "Y value =" : "Value   =");
}

void scale_up(PlotView& v) {
  v.autoscale = false;
  // Full scale stops at 65535, the largest 16-bit count, and scale_steps at 12, the doublings from
  // 15 to there.
  v.y_full_scale = std::min<uint32_t>(2 * v.y_full_scale + 1, 65535);
  if (v.scale_steps < 12) v.scale_steps++;
}

void scale_down(PlotView& v) {
  v.autoscale = false;
  // Setting the low four bits keeps 15 as the smallest full scale: 127 becomes 63, and 15 stays
  // 15.
  v.y_full_scale = (v.y_full_scale >> 1) | 15;
  if (v.scale_steps > 0) v.scale_steps--;
}

void set_logarithmic(PlotView& v) {
  v.log_display = true;
  v.scale_steps = 5;
  // The fixed 512 leaves room for every count: 100 log10(65535) is about 482. Five steps are the
  // doublings from 15 to 511.
  v.y_full_scale = 512;
  v.probe_scale = 512;
  v.grid_on = true;
  v.autoscale = false;
}

// The full scale is left as it was, so the 512 of the logarithmic display holds until the
// autoscale or a scale key changes it.
void set_linear(PlotView& v) {
  v.log_display = false;
  v.autoscale = true;
}

}  // namespace daq
