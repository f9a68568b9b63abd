#pragma once
// The plot display: the state of one display (PlotView), the steps of its loop, and the
// functions the display's files share. The command and its loop are in plot_command.cpp,
// channels to pixels in spectrum_draw.cpp, the keys and mouse in plot_keys.cpp, the text
// screens in text_screens.cpp, the two-parameter pictures in two_param.cpp, calibration in
// calibration.cpp, the peak-fit screen in peak_fit.cpp.
#include <cmath>
#include <cstdint>

#include "app/daq.h"
#include "display/display_state.h"
#include "platform/graphics.h"

namespace daq {

std::span<const Command> display_commands();

// Where the display loop goes next. Keys and mouse actions answer with one of these.
enum class Step {
  Continue,       // a key was handled: the drawing pass goes on at its channel
  GraphicsStart,  // (re)enter graphics, then a full redraw
  ViewReset,      // window reset, scale fitted afresh, graphics re-entered
  FullRedraw,
  Refresh,
  EndOfCycle,
  NextArray,
  HandOver,       // an event word is pending: save the view and give control back
  Return,         // end with the picture left on the screen
  Exit,           // the exit path: text mode restored
  Fail,           // a check failed for an array reached by cycling
};

// Modes of a display.
inline constexpr int kModeRow = 1, kModeSpectrum = 4, kModeContour = 5, kModeProjection = 6;

// Screen geometry of the plot (medium mode).
inline constexpr float kRightEdge = 639.0f, kBottomEdge = 349.0f;
inline constexpr int kPlotTop = 41;

// The state of one display: the view a memory keeps (array, overlay, range, type, gate
// vector, mode) and what a hand-over keeps (the scale and the options), so that each is
// stored and brought back in one assignment, and the rest that lives for one call.
struct PlotView : ViewMemory, ResumeState {
  PlotView() { start_channel = 0; }  // a memory's -1 marks it empty; a view starts at 0

  float width = 0;
  bool log_display = false;
  bool grid_on = true;
  bool cursor_on = false;
  int16_t cursor_channel = 0;
  float cursor_x = kRightEdge / 2.0f;
  int16_t marker_x = 320, marker_y = 220;
  int16_t old_marker_x = 320, old_marker_y = 220;
  int passes_per_cycle = 1;
  double elapsed_time = 0;
  int16_t window_x_low = 0, window_x_high = 64, window_y_low = 0, window_y_high = 64;
  int16_t dot_size = 2;
  bool perspective = false;
  int16_t cal_points = 0;
  uint32_t sum = 0, sum_shown = 0;
  uint16_t event_shown = 0;
  bool page_flag = false;

  // Derived at every full redraw.
  float y_factor = 0, x_factor = 0;
  int first = 0, last = 0;  // integer copies of start and stop channel

  // Read-outs as last shown, for erasing them in BLACK.
  long time_shown = 0;
  bool time_written = false;
  uint32_t cursor_counts = 0;
  float cursor_value = 0;
  int shown_channel = 0;
  uint32_t shown_counts = 0;
  long shown_value = 0;
  bool value_shown = false;
  // Two-parameter views.
  int16_t cursor_cell_x = 0, cursor_cell_y = 0;  // cursor_cell_y is also the row shown in mode 1
  int16_t highlight_row = 0;
  int previous_cell = -1;
  int16_t cell_marker_x = 320, cell_marker_y = 220;  // where the last cell marker was drawn

  // The mouse buttons held at the last pass, and when a held button acts again.
  int held_buttons = 0;
  double button_repeat_at = 0;

  // Gate sets: presses of Alt-G alternate, starting with a first press.
  bool gate_second_press = false;
  int gate_entry = 0;

  int fail_code = 0;  // the result when a check fails while cycling

  // The peaks P found in the channels shown, drawn again after every pass (the dots' erasing
  // would punch holes in them) until the next full redraw.
  static constexpr int kPeakMarks = 32;
  float peak_centroid[kPeakMarks] = {};
  int16_t peak_marks = 0;
};

// The pixel of a count in channel i of a one-parameter view: every float-to-integer
// conversion truncates, with the screen's float factors.
inline int spectrum_x(int i, int first, float x_factor) { return static_cast<int>(static_cast<float>(i - first) * x_factor); }
inline int spectrum_y(uint16_t counts, float y_factor, bool log) {
  int y = log ? static_cast<int>(349.0 - 100.0 * std::log10(counts > 1 ? counts : 1) * y_factor - 1.0)
              : static_cast<int>(349.0 - static_cast<float>(counts * y_factor) - 1.0);
  return y < kPlotTop ? kPlotTop : y;
}

// The row spectrum_y gives on a linear scale, in float and integer arithmetic only, for the
// drawing pass: 349.0 - f - 1.0 is exact in double for every count, and its truncation is
// 348 - ceil(f) (rows that would be below 0 are clipped to the top row either way).
inline int spectrum_y_linear(uint16_t counts, float y_factor) {
  const float f = static_cast<float>(counts * y_factor);
  const int t = static_cast<int>(f);
  const int y = 348 - (t + (f > static_cast<float>(t)));
  return y < kPlotTop ? kPlotTop : y;
}

// The gate set of the view's gate vector is open to Alt-G and its markers are drawn: the
// rgate directory's last entry is marked 999 and the vector is marked as a gate set.
bool gate_set_open(const Daq& d, const PlotView& v);

// plot_command.cpp
// Clears the page and draws the frame, header labels and overlay for the view's range.
void full_redraw(Daq& d, PlotView& v);
// One drawing pass over the displayed channels; Continue when it completed.
Step drawing_pass(Daq& d, PlotView& v);
void start_graphics(Daq& d, PlotView& v);  // graphics start with its view reset
void view_reset(Daq& d, PlotView& v);
// A hand-over: the view in memory 0, the scale and options in resume_state; plot_resume set.
void save_for_resume(Daq& d, const PlotView& v);
// The checks of a view's range in plot's order, with plot's messages under command's name
// ("plot", "tplot"): 0, or the failure number with the rest of the line skipped.
int check_view_range(Daq& d, const char* command, int view_type, double start, double stop, int32_t length);
// True when every channel of the view may be read (the array is still there).
bool view_array_live(Daq& d, const PlotView& v);

// spectrum_draw.cpp
const ArrayDescriptor& shown_array(Daq& d, const PlotView& v);
void compute_scale_factors(PlotView& v);
int pixel_x(const PlotView& v, int channel);
int pixel_y(const PlotView& v, uint16_t counts);
void fit_initial_scale(Daq& d, PlotView& v);
Step check_autoscale(Daq& d, PlotView& v);
void draw_channel(Daq& d, PlotView& v, int i);
// Channels from to to of a pass (modes 1 and 4), nothing else looked at in between.
void draw_channels(Daq& d, PlotView& v, int from, int to);
void draw_overlay(Daq& d, PlotView& v);
void draw_grid(Daq& d, PlotView& v);
void refresh_cursor_values(Daq& d, PlotView& v);
void update_marker(Daq& d, PlotView& v);
void scale_up(PlotView& v);
void scale_down(PlotView& v);
void set_logarithmic(PlotView& v);
void set_linear(PlotView& v);
// A number as the display writes it (decimal).
void out_number(Graphics& g, int x, int y, long value);

// plot_keys.cpp
Step plot_key(Daq& d, PlotView& v, int key);
Step plot_mouse(Daq& d, PlotView& v);
// The marker and cursor where the mouse is (off the page: the middle).
void marker_from_mouse(Daq& d, PlotView& v);
// Whether the buttons held now act at this pass: once when pressed; held, again after half a
// second and then ten times a second, as a held key repeats.
bool buttons_act(Daq& d, PlotView& v, int buttons);
// The key-selection of an interactive display; Continue when the key is not one of them.
Step keypad_selection(Daq& d, PlotView& v, int key);
// The marks of the peaks P found: a line at each centroid, its number above.
void draw_peak_marks(Daq& d, const PlotView& v);

// text_screens.cpp
// Shows the text screen (graphics off) and back.
void enter_text_screen(Daq& d);
void leave_text_screen(Daq& d, int mode = kVgaMed);
// Waits for any key, polling and saving full event buffers meanwhile. False when no key can
// come any more (the input has ended, or the window was closed).
bool wait_any_key(Daq& d, int* key = nullptr);
// The system's "Press enter to continue...." pause, waiting as wait_any_key does (a key from
// the window too, none once the window is closed or the keys have ended).
void press_enter_in_display(Daq& d);
// Reads one typed line at a prompt (from the terminal, a pipe or the window); false when the
// input has ended or the window was closed.
bool read_prompt_line(Daq& d, char* line, int size);
Step preset_prompt(Daq& d, PlotView& v);
Step help_screen(Daq& d, PlotView& v);
Step unknown_key(Daq& d, PlotView& v, int key);
// The display could only end by a key and none can come any more.
bool keys_exhausted(Daq& d);

// two_param.cpp
void draw_2d_frame(Daq& d, PlotView& v);
// False when the cell check found an event word pending (the pass must hand over).
bool draw_contour_cell(Daq& d, PlotView& v, int i);
void draw_projection_cell(Daq& d, PlotView& v, int i);
void show_cell_values(Daq& d, PlotView& v);
void update_cell_marker(Daq& d, PlotView& v);
Step contour_buttons(Daq& d, PlotView& v);
// An event word is due (mask 0 and a request line or run_done).
bool hand_over_due(Daq& d);

// calibration.cpp
Step add_cal_point(Daq& d, PlotView& v);
Step fit_calibration(Daq& d, PlotView& v);
Step forget_calibration(Daq& d, PlotView& v);

// peak_fit.cpp
void peak_fit(Daq& d, int first_channel, int last_channel, int array, uint32_t full_scale, int16_t scale_steps);

// snapshot.cpp
// Writes the visible page to the next DAQ_SNAPSHOT file, when the variable is set.
void write_snapshot(Daq& d);

}  // namespace daq
