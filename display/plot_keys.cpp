// The keys and mouse buttons of the plot display. Keys are whole BIOS key codes: "+" and
// "-" act only on the keypad, the digits 1 to 4 only on the main keyboard.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "acq/acq.h"
#include "acq/status.h"
#include "display/plot.h"
#include "lang/waits.h"
#include "peaks/peaks.h"
#include "platform/keys.h"
#include "store/array_marks.h"

namespace daq {

namespace {

namespace k {
// The high byte of a code is the scan code of the key and the low byte its character, so z
// (0x2C7A) and Z (0x2C5A) differ only below. The same split tells the main 1 (0x0231) from the
// keypad 1 (0x4F31), so a test on the character alone would mix them up.
constexpr int z = 0x2C7A, CtrlZ = 0x2C1A, Z = 0x2C5A, Period = 0x342E, Comma = 0x332C;
constexpr int Greater = 0x343E, Less = 0x333C;
constexpr int One = 0x0231, Two = 0x0332, Three = 0x0433, Four = 0x0534;
constexpr int CtrlLeft = 0x7300, CtrlRight = 0x7400;
constexpr int Space = 0x3920, g = 0x2267, G = 0x2247, l = 0x266C, L = 0x264C;
constexpr int p = 0x1970, d = 0x2064, a = 0x1E61, s = 0x1F73, t = 0x1474, C = 0x2E43, Tilde = 0x297E;
constexpr int AltC = 0x2E00, AltF = 0x2100, R = 0x1352, m = 0x326D, Question = 0x353F, AltG = 0x2200;
constexpr int CtrlX = 0x2D18, AltX = 0x2D00, P = 0x1950;
}  // namespace k

float array_length(Daq& d, const PlotView& v) { return static_cast<float>(shown_array(d, v).length); }

// The view range keys: zoom, pan, quarters, whole spectrum, start and stop at the cursor.
Step range_key(Daq& d, PlotView& v, int key) {
  // References into the view, so each case edits the range in place. The redraw that follows runs
  // limit_range, which keeps the range inside the array and at least nine channels from start to
  // stop where the array allows it.
  float& start = v.start_channel;
  float& stop = v.stop_channel;
  const float length = array_length(d, v);
  const bool two_param = v.mode == kModeContour || v.mode == kModeProjection;
  switch (key) {
    case k::z:
    case k::CtrlZ: {
      // The plain key takes 50 channels off an end and the Ctrl key one. The width is tested again
      // before the second end moves: 0 to 100 becomes 50 to 100 and stays there, since 50 is not
      // above 60. A width above 60 thus never drops to 10 or less in one 50-channel step.
      const float limit = key == k::z ? 60 : 10, step = key == k::z ? 50 : 1;
      if (stop - start > limit) start += step;
      if (stop - start > limit) stop -= step;
      return Step::FullRedraw;
    }
    case k::Z:
      start = start > 50 ? start - 50 : 0;
      // The stop moves by a whole 50 or not at all: with length 4096 a stop of 4045 goes to 4095,
      // while 4046 stays.
      if (stop < length - 50) stop += 50;
      return Step::FullRedraw;
    case k::Period:
      // Both ends move or neither does, so panning keeps the width.
      if (stop < length - 50) start += 50, stop += 50;
      return Step::FullRedraw;
    case k::Comma:
      if (start > 50) start -= 50, stop -= 50;
      return Step::FullRedraw;
    case k::Greater:
      if (stop < length - 1) start += 1, stop += 1;
      return Step::FullRedraw;
    case k::Less:
      if (start > 1) start -= 1, stop -= 1;
      return Step::FullRedraw;
    // The width is the one set at the last full redraw, so it still describes the old range while
    // start and stop change. With 100 to 500 on display, the keys 1 to 4 give 100 to 200, 200 to
    // 300, 300 to 400 and 400 to 500.
    case k::One: stop = start + v.width / 4; return Step::FullRedraw;
    case k::Two:
    case k::Four:
      start += (key == k::Two ? 1 : 3) * (v.width / 4);
      stop = start + v.width / 4;
      if (stop > length - 1) stop = length - 1;
      return Step::FullRedraw;
    case k::Three:
      start += 2 * (v.width / 4);
      stop = start + v.width / 4;
      return Step::FullRedraw;
    case key::Home:
      start = 0;
      stop = length - 1;
      // ViewReset does more than a redraw: it also reopens the two-parameter window to 0 and 64,
      // resets the mouse, sets the graphics mode again and, outside the row mode, turns the cursor
      // off.
      return Step::ViewReset;
    // If the new start lies too close to the stop, limit_range widens the range again: a start of
    // 200 with a stop of 205 is shown as 200 to 209, provided the array reaches that far.
    case key::PageUp: start = two_param ? 0 : v.cursor_channel; return Step::FullRedraw;
    case key::PageDown: stop = two_param ? 63 : v.cursor_channel; return Step::FullRedraw;
    default: return Step::Fail;  // not a range key
  }
}

// A marker moved by a key has to take the pointer with it. After a complete pass in modes 1 and 4,
// plot_mouse copies the pointer back into the marker, and the key's move would be lost.
void pointer_to_marker(Daq& d, const PlotView& v) { d.platform.video.mouse.set_position(v.marker_x, v.marker_y); }

// A row of a two-parameter array shown like a spectrum (mode 1).
void show_row(PlotView& v, int row) {
  // Rows hold 64 channels each, so row 10 gives 640 to 704. For row 63 the stop comes to 4096,
  // which limit_range cuts to 4095 at the redraw.
  v.cursor_cell_y = static_cast<int16_t>(row);
  v.start_channel = static_cast<float>(64 * row);
  v.stop_channel = v.start_channel + 64;
  v.marker_x = 320;
}

// The arrows in the one-parameter modes move the cursor; at the edges they extend the range.
Step spectrum_arrow(Daq& d, PlotView& v, int key) {
  const float step = kRightEdge * 0.05f;
  const float length = array_length(d, v);
  Mouse& mouse = d.platform.video.mouse;
  switch (key) {
    case key::Left:
    case key::Right: {
      const bool left = key == key::Left;
      if (left ? v.cursor_x > step : v.cursor_x < kRightEdge - step) {
        v.cursor_x += left ? -step : step;
        v.marker_x = static_cast<int16_t>(v.cursor_x);
        pointer_to_marker(d, v);
        v.cursor_on = true;
        // Continue lets the pass run on: drawing_pass sees that the marker differs from its old
        // place and calls update_marker, so no full redraw is needed.
        return Step::Continue;
      }
      if (left) v.start_channel = v.start_channel > 50 ? v.start_channel - 50 : 0;
      else v.stop_channel = v.stop_channel < length - 50 ? v.stop_channel + 50 : length - 1;
      return Step::FullRedraw;
    }
    case k::CtrlLeft:
    case k::CtrlRight: {
      const bool left = key == k::CtrlLeft;
      if (left ? v.cursor_channel >= 1 : v.cursor_channel < v.stop_channel) {
        // x_factor is the number of screen pixels per channel, so one press moves the cursor by
        // one channel. The marker is the whole-pixel part of that position.
        v.cursor_x += left ? -v.x_factor : v.x_factor;
        v.marker_x = static_cast<int16_t>(v.cursor_x);
        if (left ? v.marker_x < 0 : v.marker_x >= 640) {
          v.marker_x = v.old_marker_x;
          return Step::FullRedraw;
        }
      }
      pointer_to_marker(d, v);
      return Step::Continue;
    }
    case key::Up:
    case key::Down: {
      const bool up = key == key::Up;
      if (v.mode == kModeRow) {
        // Up goes to the next higher row. At rows 0 and 63 the view stays as it is and is only
        // drawn again.
        int row = v.cursor_cell_y + (up ? 1 : -1);
        if (row >= 0 && row <= 63) show_row(v, row);
        return Step::FullRedraw;
      }
      if (up ? v.marker_y > 50 : v.marker_y < 460) v.marker_y = static_cast<int16_t>(v.marker_y + (up ? -10 : 10));
      mouse.set_position(mouse.x(), v.marker_y);
      return Step::Continue;
    }
    default: return Step::Fail;
  }
}

// The arrows of the two-parameter modes: the cell cursor with the cursor on in mode 5, the
// window's edges otherwise.
Step two_param_arrow(PlotView& v, int key) {
  // The window edges keep low below high, within 0 to 64. The plain arrows only narrow the window,
  // each moving one edge inwards, and the guards leave at least one cell between the edges.
  // Ctrl-Left and Ctrl-Right widen it again in x; there is no such key for y, which view_reset
  // reopens.
  int16_t& xl = v.window_x_low;
  int16_t& xh = v.window_x_high;
  int16_t& yl = v.window_y_low;
  int16_t& yh = v.window_y_high;
  const bool cell_cursor = v.mode == kModeContour && v.cursor_on;
  switch (key) {
    case key::Left:
      if (cell_cursor) {
        if (v.marker_x > 10) v.marker_x -= 6;
        v.cursor_x = v.marker_x;
      } else if (xl < xh - 1) {
        ++xl;
      }
      break;
    case key::Right:
      if (cell_cursor) {
        if (v.marker_x < 630) v.marker_x += 6;
        v.cursor_x = v.marker_x;
      } else if (xl + 1 < xh) {
        --xh;
      }
      break;
    case key::Up:
      if (cell_cursor) {
        if (v.marker_y > 10) v.marker_y -= 4;
      } else if (yl + 1 < yh) {
        --yh;
      }
      break;
    case key::Down:
      if (cell_cursor) {
        if (v.marker_y < 340) v.marker_y += 4;
      } else if (yl < yh - 1) {
        ++yl;
      }
      break;
    // The Ctrl arrows work on the window even while the cell cursor is on.
    case k::CtrlLeft:
      if (xl > 0) --xl;
      break;
    case k::CtrlRight:
      if (xh < 64) ++xh;
      break;
    default: return Step::Fail;
  }
  // No pointer call is needed for the moved cell cursor, because full_redraw sets the mouse to the
  // marker.
  return Step::FullRedraw;
}

Step f8_key(Daq& d, PlotView& v) {
  if (v.mode == kModeContour) {
    v.mode = kModeRow;
    show_row(v, v.cursor_cell_y);
    v.cursor_on = true;
    return Step::FullRedraw;
  }
  if (v.mode == kModeRow) {
    // Only an array of 64 rows of 64 channels can go back to the contour picture. The whole range
    // is restored with it, since show_row had cut it down to one row.
    if (shown_array(d, v).length != 4096) return unknown_key(d, v, key::F(8));
    v.start_channel = 0;
    v.stop_channel = 4095;
    v.mode = kModeContour;
  }
  return Step::FullRedraw;
}

Step start_run_key(Daq& d) {
  // Without a handler the start asks for one at the console: show it on the text screen.
  const bool asks = !d.acq.handler_installed;
  if (asks) enter_text_screen(d);
  start_operator_run(d);
  if (asks) leave_text_screen(d);
  // Elapsed time is counted from run_start, so the clock is read after the start and any dialogue
  // at the console, which keeps their duration out of the run's time.
  d.acq.run_start = d.platform.clock.ticks();
  return Step::FullRedraw;
}

Step stop_run_key(Daq& d, PlotView& v) {
  // Read before intstate stops the run, because the test below needs the state from before the
  // stop.
  const bool was_acquiring = d.acq.acquiring;
  intstate(d, 0);
  // The time shown becomes the run's time; a display that never saw the run running has no
  // time of its own to give it.
  if (was_acquiring) d.acq.run_time = v.elapsed_time;
  return Step::FullRedraw;
}

Step clear_key(Daq& d, PlotView& v) {
  ArrayDescriptor& a = d.store.array_table[v.array];
  // The counts are zeroed in place and acquisition is not stopped. An overlay from another array
  // keeps its counts.
  for (int32_t i = 0; i < a.length; ++i) a.data[i] = 0;
  mark_changed(a);
  // The run's time starts again now: a start of zero ticks would count the program's whole
  // time at the next view reset, and a preset would end the run at once.
  d.acq.run_time = 0;
  d.acq.run_start = d.acq.run_start_copy = d.platform.clock.ticks();
  return Step::FullRedraw;
}

Step peak_fit_key(Daq& d, PlotView& v) {
  peak_fit(d, v.first, v.last, v.array, v.y_full_scale, v.scale_steps);
  // full_redraw clears the page but does not set a graphics mode, so the mode is set again here
  // before it runs.
  d.platform.video.graphics.set_graph_mode(kVgaMed);
  return Step::FullRedraw;
}

// P finds the peaks of the channels shown (modes 1 and 4) and marks them; the pass goes on.
Step peaks_key(Daq& d, PlotView& v, int key) {
  if (v.mode != kModeRow && v.mode != kModeSpectrum) return unknown_key(d, v, key);
  const ArrayDescriptor& a = shown_array(d, v);
  PeakOptions o;
  // The displayed range is cut to the array's channels before the search. If nothing is left, the
  // search is skipped and the old marks are still dropped.
  o.start = std::max(0, v.first);
  o.stop = std::min(v.last, a.length - 1);
  v.peak_marks = 0;
  if (o.start <= o.stop) {
    const PeakSearch s = find_peaks(a.data, a.length, o);
    // Only peaks with a fit are marked, and those beyond kPeakMarks are dropped. The marks last
    // until the next full redraw, which sets their count to zero; until then run_passes draws them
    // again after each pass.
    for (const FoundPeak& p : s.lines)
      if (p.fitted && v.peak_marks < PlotView::kPeakMarks) v.peak_centroid[v.peak_marks++] = static_cast<float>(p.centroid);
  }
  draw_peak_marks(d, v);
  return Step::Continue;
}

// Alt-G builds a gate set at the cursor: a first press opens the next rgate of the set at
// the cursor channel, a second closes it there.
Step gate_key(Daq& d, PlotView& v, int key) {
  if (!gate_set_open(d, v)) return unknown_key(d, v, key);
  Routing& r = d.routing;
  RgateEntry& dir = r.rgate_table[v.gate_vector];
  if (!v.gate_second_press) {
    // The entry at gate_vector is the set's directory: its dv is the index of the first rgate and
    // its lld the number of rgates, whereas in an rgate itself lld is the lower channel. With dv
    // 20 and lld 3 the new rgate is entry 23, and the count becomes 4.
    const int e = dir.dv + dir.lld;
    if (e >= kRgates) return unknown_key(d, v, key);  // the table ends at rgate 149
    v.gate_entry = e;
    r.rgate_table[e].lld = static_cast<uint16_t>(v.cursor_channel);
    dir.lld++;
  } else {
    // The index was kept at the first press, since the directory's count has already moved past
    // this entry. The remaining fields come from the directory, except dv, which holds the entry's
    // own index.
    RgateEntry& e = r.rgate_table[v.gate_entry];
    e.uld = static_cast<uint16_t>(v.cursor_channel);
    e.gv = dir.gv;
    e.xv = dir.xv;
    e.yv = dir.yv;
    e.dv = static_cast<uint16_t>(v.gate_entry);
  }
  v.gate_second_press = !v.gate_second_press;
  return Step::Continue;
}

// Ctrl-F keys store the view, F keys load it; memory numbers run backwards from F1.
int memory_of(int key, int first) {
  // Function key codes lie 0x100 apart, so the offsets stand for F1 to F4, F9 and F10; F5 to F8
  // select modes instead. Memory 0, on F10, is also written by the hand-over and by leaving the
  // display, so a view stored there is replaced.
  switch (key - first) {
    case 0x000: return 5;
    case 0x100: return 4;
    case 0x200: return 3;
    case 0x300: return 2;
    case 0x800: return 1;
    case 0x900: return 0;
    default: return -1;
  }
}

Step memory_key(Daq& d, PlotView& v, int key) {
  if (int m = memory_of(key, key::CtrlF1); m >= 0) {
    d.display.view_memories[m] = v;
    return Step::FullRedraw;
  }
  int m = memory_of(key, key::F1);
  if (m < 0) return Step::Fail;
  const ViewMemory& mem = d.display.view_memories[m];
  if (mem.empty()) return unknown_key(d, v, key);
  // The memory is loaded into a copy and checked there, because its array may have gone since it
  // was stored. A refused load leaves the current view untouched, and fields outside ViewMemory
  // keep their present values.
  PlotView loaded = v;
  static_cast<ViewMemory&>(loaded) = mem;
  if (!view_array_live(d, loaded)) return unknown_key(d, v, key);
  v = loaded;
  return Step::ViewReset;
}

Step scale_key(Daq& d, PlotView& v, bool up) {
  if (up) scale_up(v);
  else scale_down(v);
  // The wait spaces out the steps while a key or button is held down.
  idle_wait(d, 200);
  return Step::FullRedraw;
}

Step other_key(Daq& d, PlotView& v, int key) {
  switch (key) {
    case k::Space: v.cursor_on = !v.cursor_on; return Step::FullRedraw;
    case k::g:
    case k::G: v.grid_on = !v.grid_on; return Step::FullRedraw;
    case key::KeypadPlus: return scale_key(d, v, true);
    case key::KeypadMinus: return scale_key(d, v, false);
    case key::End: v.autoscale = true; return Step::FullRedraw;
    case k::l: set_linear(v); return Step::FullRedraw;
    case k::L: set_logarithmic(v); return Step::FullRedraw;
    // Mode and view type change together: full_redraw draws the two-parameter frame by the view
    // type, while the passes choose their drawing by the mode.
    case key::F(5): v.mode = kModeSpectrum; v.view_type = 0; return Step::FullRedraw;
    case key::F(6): v.mode = kModeProjection; v.view_type = 1; return Step::FullRedraw;
    case key::F(7): v.mode = kModeContour; v.view_type = 1; return Step::FullRedraw;
    case key::F(8): return f8_key(d, v);
    case k::p: v.perspective = !v.perspective; return Step::FullRedraw;
    case k::d: v.dot_size = v.dot_size >= 3 ? 0 : v.dot_size + 1; return Step::FullRedraw;
    case k::a: return start_run_key(d);
    case k::s: return stop_run_key(d, v);
    case k::t: return preset_prompt(d, v);
    case k::C: return clear_key(d, v);
    case k::Tilde: d.interp.run_done = true; return Step::FullRedraw;
    case k::AltC: return add_cal_point(d, v);
    case k::AltF: return fit_calibration(d, v);
    case k::R: return forget_calibration(d, v);
    case k::m: return peak_fit_key(d, v);
    case k::P: return peaks_key(d, v, key);
    case k::Question: return help_screen(d, v);
    case k::AltG: return gate_key(d, v, key);
    case k::CtrlX:
    case k::AltX:
    case key::Esc: return Step::Exit;
    default: break;
  }
  Step s = memory_key(d, v, key);
  return s == Step::Fail ? unknown_key(d, v, key) : s;
}

// This list must match the cases of both arrow functions. A key accepted here but unknown there
// would come back as Fail from plot_key and end the display.
bool is_arrow(int key) {
  return key == key::Left || key == key::Right || key == key::Up || key == key::Down || key == k::CtrlLeft ||
         key == k::CtrlRight;
}

// The soft keys of the top row, in 64-pixel slots; the read-out area covers two.
enum class SoftKey { Exit, Fit, Zoom, Pan, Readout, Cnts, Auto, Grid, Home };

SoftKey soft_key_at(int x) {
  if (x < 64) return SoftKey::Exit;
  if (x < 128) return SoftKey::Fit;
  if (x < 192) return SoftKey::Zoom;
  if (x < 256) return SoftKey::Pan;
  if (x < 384) return SoftKey::Readout;
  if (x < 448) return SoftKey::Cnts;
  if (x < 512) return SoftKey::Auto;
  if (x < 576) return SoftKey::Grid;
  return SoftKey::Home;
}

Step soft_key(Daq& d, PlotView& v, SoftKey key, bool left) {
  switch (key) {
    case SoftKey::Exit: return Step::Exit;
    case SoftKey::Fit: return left ? peak_fit_key(d, v) : Step::FullRedraw;
    case SoftKey::Zoom:
      // The left button zooms in by one channel at each end, as Ctrl-Z does.
      if (left) return range_key(d, v, k::CtrlZ);
      if (v.stop_channel - v.start_channel > 10 && v.start_channel > 0) v.start_channel -= 1;
      if (v.stop_channel - v.start_channel > 10 && v.stop_channel < array_length(d, v) - 1) v.stop_channel += 1;
      return Step::FullRedraw;
    case SoftKey::Pan: return range_key(d, v, left ? k::Less : k::Greater);
    case SoftKey::Readout:
      // The click itself has moved the marker into the top row. Putting back its old place lets
      // the redraw return the pointer there too.
      v.marker_x = v.old_marker_x;
      v.marker_y = v.old_marker_y;
      v.cursor_on = false;
      idle_wait(d, 500);
      return Step::FullRedraw;
    case SoftKey::Cnts: return scale_key(d, v, !left);
    case SoftKey::Auto: v.autoscale = true; return Step::FullRedraw;
    case SoftKey::Grid:
      v.grid_on = !v.grid_on;
      idle_wait(d, 200);
      return Step::FullRedraw;
    case SoftKey::Home: return left ? range_key(d, v, key::Home) : help_screen(d, v);
  }
  return Step::FullRedraw;
}

}  // namespace

// Used only by an interactive display, before plot_key sees the key. The selection is left in
// return1; 1 ends through Exit, which restores the text screen, and the others through Return,
// which leaves the picture standing. Continue passes other keys on.
Step keypad_selection(Daq& d, PlotView& v, int key) {
  int n;
  switch (key) {
    case key::Enter: n = 12; break;
    case 0x4737: n = 7; break;
    case 0x4838: n = 8; break;
    case 0x4939: n = 9; break;
    case 0x4B34: n = 4; break;
    case 0x4C35: n = 5; break;
    case 0x4D36: n = 6; break;
    case 0x4F31: n = 1; break;
    case 0x5032: n = 2; break;
    case 0x5133: n = 3; break;
    case 0x5230: n = 10; break;
    case 0x532E: n = 11; break;
    default: return Step::Continue;
  }
  d.store.return1 = n;
  return n == 1 ? Step::Exit : Step::Return;
}

void draw_peak_marks(Daq& d, const PlotView& v) {
  Graphics& g = d.platform.video.graphics;
  g.set_color(colour::kLightRed);
  for (int k = 0; k < v.peak_marks; ++k) {
    // With first channel 100 and 2 pixels per channel, a centroid of 150 is marked at x 100. Peaks
    // off the screen are skipped but keep their number.
    const int x = static_cast<int>((v.peak_centroid[k] - static_cast<float>(v.first)) * v.x_factor);
    if (x < 0 || x > 639) continue;
    g.line(x, 62, x, 348);
    char number[8];
    std::snprintf(number, sizeof number, "%d", k + 1);
    // Half of an 8-pixel character per digit centres the number on its line: "12" at x 100 starts
    // at 93.
    g.out_text_xy(x - 4 * static_cast<int>(std::strlen(number)) + 1, 52, number);
  }
}

// Among the key functions Fail means that the key belongs to another one, so the groups are tried
// in turn. It must not get out of here as an answer to an unknown key, because run_display takes
// Fail as the end of the command; other_key therefore turns it into unknown_key.
Step plot_key(Daq& d, PlotView& v, int key) {
  Step s = range_key(d, v, key);
  if (s != Step::Fail) return s;
  if (is_arrow(key)) {
    if (v.mode == kModeContour || v.mode == kModeProjection) return two_param_arrow(v, key);
    return spectrum_arrow(d, v, key);
  }
  return other_key(d, v, key);
}

void marker_from_mouse(Daq& d, PlotView& v) {
  const Mouse& mouse = d.platform.video.mouse;
  // A pointer beyond the 640 by 350 picture is replaced by the middle of that axis.
  v.marker_x = static_cast<int16_t>(mouse.x() <= 639 ? mouse.x() : 320);
  v.cursor_x = v.marker_x;
  v.marker_y = static_cast<int16_t>(mouse.y() <= 349 ? mouse.y() : 175);
}

bool buttons_act(Daq& d, PlotView& v, int buttons) {
  constexpr double kRepeatDelay = 0.5, kRepeatEvery = 0.1;
  const double now = d.platform.clock.seconds();
  if (buttons == 0) {
    v.held_buttons = 0;
    return false;
  }
  // A changed combination counts as a new press and acts at once. A press at 10.0 s repeats from
  // 10.5 s, then every 0.1 s.
  if (buttons != v.held_buttons) {
    v.held_buttons = buttons;
    v.button_repeat_at = now + kRepeatDelay;
    return true;
  }
  if (now < v.button_repeat_at) return false;
  // Taking the later of the two times stops repeats piling up during a slow pass: if the repeat
  // due at 10.5 is seen only at 12.0, the next is due at 12.0 and not at 10.6.
  v.button_repeat_at = std::max(v.button_repeat_at + kRepeatEvery, now);
  return true;
}

Step plot_mouse(Daq& d, PlotView& v) {
  Mouse& mouse = d.platform.video.mouse;
  // Done before the buttons are looked at, so the cursor follows the pointer with no button
  // pressed.
  marker_from_mouse(d, v);
  const int buttons = mouse.buttons();
  if (!buttons_act(d, v, buttons)) return Step::Continue;
  // Both buttons together select nothing and only cause a redraw.
  if (buttons != Mouse::kLeft && buttons != Mouse::kRight) return Step::FullRedraw;
  const bool left = buttons == Mouse::kLeft;
  if (mouse.y() < 55) return soft_key(d, v, soft_key_at(mouse.x()), left);
  if (left) v.start_channel = v.cursor_channel;
  else v.stop_channel = v.cursor_channel;
  idle_wait(d, 200);
  return Step::FullRedraw;
}

}  // namespace daq
