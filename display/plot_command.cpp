// The plot command: its command line, the display loop with its cycles of drawing passes,
// the hand-over to the command loop and the ways out.
#include <climits>
#include <cstring>
#include <memory>

#include "acq/acq.h"
#include "display/plot.h"
#include "lang/waits.h"

namespace daq {

namespace {

bool word_is(const char* w, std::initializer_list<const char*> words) {
  for (const char* x : words)
    if (std::strcmp(w, x) == 0) return true;
  return false;
}

// next_array passes over arrays of any other type while cycling.
bool plottable_type(uint16_t type) { return type == 0 || type == 1 || type == 5 || type == 6 || type == 7; }

// The array's own settings of a view: range, type, mode, the gate vector, the cursor.
int setup_array(Daq& d, PlotView& v) {
  const ArrayDescriptor& a = d.store.array_table[v.array];
  v.start_channel = 0;
  // The points themselves stay in the display; add_cal_point takes the count up again from the
  // array's ndat.
  v.cal_points = 0;
  v.view_type = static_cast<uint8_t>(a.type & 0xFF);
  if (v.view_type == 5) v.view_type = 0;
  // The lowest vector routed to this array becomes the gate vector. When none is, gate_vector
  // keeps its earlier value.
  for (int vec = 0; vec <= d.routing.highest_vector && vec < kVectors; ++vec)
    if (d.routing.vector_map[vec] == v.array) {
      v.gate_vector = static_cast<int16_t>(vec);
      break;
    }
  v.mode = v.view_type == 1 ? kModeContour : kModeSpectrum;
  v.width = static_cast<float>(a.length);
  v.cursor_channel = static_cast<int16_t>(a.length / 2.0);
  v.cursor_x = kRightEdge / 2.0f;
  // The dot tables hold 4096 channels, so a longer one-parameter array is refused before it gets a
  // stop channel.
  if (v.view_type == 0 && a.length > 4096) return command_fail(d, 3, "\nERROR(plot): Length > 4096.\n");
  v.stop_channel = static_cast<float>(a.length - 1);
  return 0;
}

int check_range(Daq& d, const PlotView& v) {
  return check_view_range(d, "plot", v.view_type, v.start_channel, v.stop_channel, d.store.array_table[v.array].length);
}

// An integer option's operand; false (with the message) when it is none.
bool integer_operand(Daq& d, char* buf, size_t cap, int32_t& value) {
  // The token is left in buf even when it is not an integer, because the callers quote it in their
  // error message.
  if (get_token(d, buf, cap) != T_INTEGER) return false;
  value = token_integer(buf);
  return true;
}

// Options may come in any order and a later one overrides an earlier one. Start and stop are only
// stored here; check_range judges them together once the line is complete, so either may be given
// first.
int read_options(Daq& d, PlotView& v, Step& first) {
  char tok[kTokenChars + 1];
  for (;;) {
    int kind = get_token(d, tok);
    if (kind == T_EOL || kind == T_EOF) return 0;
    if (kind != T_NAME) return command_fail(d, 4, "\nERROR(plot): Bad option '%s'.\n", tok);
    int32_t n = 0;
    if (word_is(tok, {"start"})) {
      if (!integer_operand(d, tok, sizeof tok, n)) return command_fail(d, 5, "\nERROR(plot): Bad start channel '%s'.\n", tok);
      v.start_channel = static_cast<float>(n);
    } else if (word_is(tok, {"stop"})) {
      if (!integer_operand(d, tok, sizeof tok, n)) return command_fail(d, 6, "\nERROR(plot): Bad stop channel '%s'.\n", tok);
      v.stop_channel = static_cast<float>(n);
    } else if (word_is(tok, {"exec"})) {
      v.exec_once = true;
    } else if (word_is(tok, {"realtime", "interactive"})) {
      v.interactive = true;
    } else if (word_is(tok, {"all"})) {
      v.cycle_all = true;
    } else if (word_is(tok, {"end"})) {
      // The rest of the line is dropped unread, and read_command_line leaves without checking the
      // range.
      skip_to_eol(d);
      first = Step::Exit;
      return 0;
    } else if (word_is(tok, {"loop", "for"})) {
      if (!integer_operand(d, tok, sizeof tok, n)) return command_fail(d, 6, "\nERROR(plot): Bad loop count '%s'.\n", tok);
      // A count of 0 sets no limit: end_of_cycle neither lowers it nor sees it reach 1, so the
      // display runs on.
      v.loop_reload = v.loop_count = static_cast<uint16_t>(n);
    } else if (word_is(tok, {"overlay", "over", "ov", "overly"})) {
      if (get_token(d, tok) != T_NAME) return command_fail(d, 7, "\nERROR(plot): Need array name to overlay.\n");
      int index = find_array(d.store, tok);
      if (index < 0) return command_fail(d, 8, "\nERROR(plot): File %s not found.\n", tok);
      v.overlay = static_cast<int16_t>(index);
    } else {
      return command_fail(d, 9, "\nERROR(plot): Bad option '%s'.\n", tok);
    }
  }
}

// "plot *": every array in turn, 50 cycles each unless a loop count is given.
int read_cycle_all(Daq& d, PlotView& v, Step& first) {
  v.cycle_all = true;
  // loop_count is used up by each array; loop_reload keeps the number to start the next one with.
  v.loop_reload = v.loop_count = 50;
  char tok[kTokenChars + 1];
  if (get_token(d, tok) == T_NAME && word_is(tok, {"loop", "for"})) {
    int32_t n = 0;
    if (!integer_operand(d, tok, sizeof tok, n)) return command_fail(d, 6, "\nERROR(plot): Bad loop count '%s'.\n", tok);
    v.loop_reload = v.loop_count = static_cast<uint16_t>(n);
  }
  // Anything other than a loop count after the star is dropped without a message.
  skip_to_eol(d);
  // next_array begins with the entry after v.array, so the cycle starts at array 1. It also calls
  // setup_array, which is why no array is set up here.
  v.array = 0;
  first = Step::NextArray;
  return 0;
}

int read_command_line(Daq& d, PlotView& v, Step& first) {
  char name[kTokenChars + 1];
  if (get_token(d, name) != T_NAME) return command_fail(d, 1, "\nERROR(plot): Need name of file to plot.\n");
  if (std::strcmp(name, "*") == 0) return read_cycle_all(d, v, first);
  int index = find_array(d.store, name);
  if (index < 0) return command_fail(d, 2, "\nERROR(plot): File %s not found.\n", name);
  v.array = static_cast<int16_t>(index);
  // The defaults of the array must be in place before the options are read, since setup_array
  // would overwrite a start or stop already given.
  if (int code = setup_array(d, v)) return code;
  first = Step::GraphicsStart;
  if (int code = read_options(d, v, first)) return code;
  if (first == Step::Exit) return 0;
  return check_range(d, v);
}

// Called again after a hand-over: the view of memory 0 and the kept settings.
int resume_view(Daq& d, PlotView& v) {
  static_cast<ViewMemory&>(v) = d.display.view_memories[0];
  if (!view_array_live(d, v)) {
    d.interp.plot_resume = false;
    std::fputs("\nERROR(plot): The array on display no longer exists.\n", d.out());
    return 2;
  }
  static_cast<ResumeState&>(v) = d.display.resume_state;
  v.cal_points = 0;
  const ArrayDescriptor& a = d.store.array_table[v.array];
  v.width = static_cast<float>(a.length);
  v.cursor_channel = static_cast<int16_t>(a.length / 2.0);
  v.cursor_x = kRightEdge / 2.0f;
  return 0;
}

// Range limits of every full redraw. The view never reaches past channel 4095 (the dot
// tables) nor past the array's last channel, so the widening to ten channels moves the start
// down where the stop cannot go up.
void limit_range(Daq& d, PlotView& v) {
  if (v.start_channel < 0) v.start_channel = 0;
  if (v.stop_channel > 4095) v.stop_channel = 4095.0f;
  // For a 512-channel array, a view of 508 to 510 first gets stop 517, which the limit below cuts
  // to 511, and start then moves down to 502.
  if (v.start_channel + 9 > v.stop_channel) v.stop_channel = v.start_channel + 9;
  const float last_allowed = static_cast<float>(std::min<int32_t>(4095, shown_array(d, v).length - 1));
  if (v.stop_channel > last_allowed) {
    v.stop_channel = last_allowed;
    // An array shorter than ten channels is shown whole: with length 5, stop is 4 and start is
    // held at 0.
    v.start_channel = std::max(0.0f, v.stop_channel - 9);
  }
  v.width = v.stop_channel - v.start_channel;
  // A one-channel view has width 0, which full_redraw would divide by.
  if (v.width == 0) v.width = 1;
}

void draw_frame(Graphics& g) {
  g.set_color(colour::kLightCyan);
  g.rectangle(0, 0, 639, 349);
  g.rectangle(0, 0, 639, 40);
  g.rectangle(0, 0, 639, 38);
}

void header_labels(Graphics& g) {
  g.set_color(colour::kLightGray);
  g.out_text_xy(25, 10, "START = ");
  g.out_text_xy(25, 20, "STOP  = ");
  g.out_text_xy(130, 10, "SCALE  = ");
  g.out_text_xy(130, 20, "EVENT  = ");
  g.out_text_xy(245, 10, "SUM = ");
  g.out_text_xy(245, 20, "VER = ");
  g.out_text_xy(370, 10, "TIME   =");
  g.out_text_xy(370, 20, "PRESET =");
}

}  // namespace

void full_redraw(Daq& d, PlotView& v) {
  Graphics& g = d.platform.video.graphics;
  limit_range(d, v);
  v.passes_per_cycle = v.width < 1024 ? std::min(255, static_cast<int>(1024 / v.width)) : 1;
  v.first = static_cast<int>(v.start_channel);
  v.last = static_cast<int>(v.stop_channel);
  g.clear_device();
  draw_frame(g);
  d.platform.video.mouse.set_position(v.marker_x, v.marker_y);
  v.time_written = false;
  v.value_shown = false;
  v.peak_marks = 0;
  // The cleared page has lost the cursor: the first channel of the pass draws it again, with
  // its read-out box.
  if (v.cursor_on && v.mode <= kModeSpectrum) v.old_marker_x = INT16_MIN;
  // A two-parameter picture drawn where it is seen (after a key) is shown only once whole.
  g.set_held((v.mode == kModeContour || v.mode == kModeProjection) && g.active_page() == g.visual_page());
  if (v.view_type == 1) {
    v.passes_per_cycle = 1;
    v.grid_on = false;
    if (v.mode == kModeProjection) v.log_display = false;
    draw_2d_frame(d, v);
  }
  g.set_color(colour::kLightGray);
  compute_scale_factors(v);
  header_labels(g);
  if (v.overlay != -1 && v.mode <= kModeSpectrum) draw_overlay(d, v);
}

namespace {

void header_values(Daq& d, PlotView& v) {
  Graphics& g = d.platform.video.graphics;
  Acq& q = d.acq;
  g.set_color(colour::kWhite);
  out_number(g, 90, 10, v.first);
  out_number(g, 90, 20, v.last);
  if (v.log_display) g.out_text_xy(200, 10, "Log");
  else out_number(g, 200, 10, v.y_full_scale);
  out_number(g, 200, 20, q.event_buffer_fill);
  out_number(g, 295, 10, v.sum);
  g.out_text_xy(295, 20, "Plot 6.2");
  // Remembers the number exactly as written, because refresh erases it by writing the same digits
  // again in black.
  v.time_shown = static_cast<long>(v.elapsed_time);
  v.time_written = true;
  out_number(g, 445, 10, v.time_shown);
  out_number(g, 445, 20, static_cast<long>(q.analyze_preset));
  v.event_shown = q.event_buffer_fill;
}

void mode_text(Daq& d, const PlotView& v) {
  Graphics& g = d.platform.video.graphics;
  if (d.acq.acquiring) {
    g.set_color(colour::kLightRed);
    g.out_text_xy(500, 10, "Mode = ACQUIRE");
  } else if (v.interactive) {
    g.set_color(colour::kLightGreen);
    g.out_text_xy(500, 10, "Interactive   ");
  } else {
    g.set_color(colour::kYellow);
    g.out_text_xy(500, 10, "Mode = STOPPED");
  }
  g.set_color(colour::kWhite);
  g.out_text_xy(500, 20, "plot: ");
  g.out_text_xy(548, 20, d.store.array_table[v.array].name);
  if (v.overlay != -1) {
    g.set_color(colour::kLightGreen);
    g.out_text_xy(500, 30, "over: ");
    g.out_text_xy(548, 30, d.store.array_table[v.overlay].name);
  }
}

// Starts each cycle by replacing the read-outs in the header. Any answer but Continue sends
// run_display elsewhere before a pass is drawn.
Step refresh(Daq& d, PlotView& v) {
  Graphics& g = d.platform.video.graphics;
  Acq& q = d.acq;
  // The numbers last shown are written over in black, so this must happen before header_values
  // stores new ones.
  g.set_color(colour::kBlack);
  out_number(g, 200, 20, v.event_shown);
  out_number(g, 295, 10, v.sum_shown);
  if (q.acquiring && v.time_written) out_number(g, 445, 10, v.time_shown);
  if (q.acquiring) {
    q.run_stop = d.platform.clock.ticks();
    // Ticks since the start of this run, turned into seconds, plus the run time counted before it.
    v.elapsed_time = (q.run_stop - q.run_start) / kTicksPerSecond + q.run_time;
    // A preset of 0 sets no time limit.
    if (q.analyze_preset != 0 && v.elapsed_time >= q.analyze_preset) {
      intstate(d, 0);
      return Step::FullRedraw;
    }
  }
  header_values(d, v);
  mode_text(d, v);
  if (v.grid_on && v.view_type != 1) draw_grid(d, v);
  if (v.cursor_on) {
    if (v.mode == kModeContour) show_cell_values(d, v);
    else if (v.mode <= kModeSpectrum) refresh_cursor_values(d, v);
  }
  // Updated only after the old number has been erased and the new one written.
  v.sum_shown = v.sum;
  if (v.autoscale) {
    // The autoscale check may call for a new picture; its answer then takes the place of this
    // cycle's passes.
    Step s = check_autoscale(d, v);
    if (s != Step::Continue) return s;
  }
  return Step::Continue;
}

// A display that neither draws once nor counts its cycles down waits for a key to end it.
bool ends_only_by_key(const PlotView& v) { return !v.exec_once && (v.loop_count == 0 || v.cycle_all); }

// Keys, the window's close and the end of input change only at poll points and when a key is
// read: a pass tests for them after every channel, and draws the channels between two poll
// points in one run when nothing else can happen there.
constexpr int kChannelsPerPoll = 64;

// A key is handled at once: the pass stops there unless the key says to go on.
Step take_key(Daq& d, PlotView& v) {
  Graphics& g = d.platform.video.graphics;
  // The key cuts the pass short, so the sum collected so far does not cover the view.
  v.sum = 0;
  int key = d.platform.console.read_key();
  // Both pages go back to 0 together with the flag, so that what a key handler draws is seen and
  // flip_pages starts over from a known state.
  v.page_flag = false;
  g.set_active_page(0);
  g.set_visual_page(0);
  // A negative key stands for no key at all and ends the display.
  if (key < 0) return Step::Exit;
  if (v.interactive) {
    // An interactive display offers the key to its own selection first; plot_key gets those it
    // leaves with Continue.
    Step s = keypad_selection(d, v, key);
    if (s != Step::Continue) return s;
  }
  return plot_key(d, v, key);
}

// The test after every channel of a pass.
Step after_channel(Daq& d, PlotView& v) {
  // A waiting key goes first, so keys already typed are still handled after the input has ended or
  // the window was closed.
  if (d.platform.console.key_buffered()) return take_key(d, v);
  // Ctrl-C leaves the display as Esc does; the command loop then ends what ran it.
  if (d.platform.video.close_pending() || d.platform.interrupted() || (ends_only_by_key(v) && keys_exhausted(d)))
    return Step::Exit;
  return Step::Continue;
}

}  // namespace

// Draws the view once from first to last and returns Continue when it got through. Any other step,
// from a key, a close or a pending request, abandons the pass at that channel. A key answered with
// Continue lets the loop carry on at the next channel.
Step drawing_pass(Daq& d, PlotView& v) {
  Graphics& g = d.platform.video.graphics;
  Console& con = d.platform.console;
  v.sum = 0;
  g.set_color(colour::kWhite);
  g.move_to(0, 349);
  int until_poll = kChannelsPerPoll;
  // The loop has no increment of its own because a turn may draw one channel or a whole run.
  for (int i = v.first; i <= v.last;) {
    int drawn = 1;
    switch (v.mode) {
      case kModeContour:
        // A request before a cell hands over as after a pass, keeping the whole view.
        if (!draw_contour_cell(d, v, i)) return Step::HandOver;
        if (v.marker_x != v.cell_marker_x || v.marker_y != v.cell_marker_y) update_cell_marker(d, v);
        break;
      case kModeProjection: draw_projection_cell(d, v, i); break;
      default:
        // A moved marker or a waiting key needs attention right after this channel, so it is drawn
        // alone.
        if (v.marker_x != v.old_marker_x || v.marker_y != v.old_marker_y || con.key_buffered()) {
          draw_channel(d, v, i);
          if (v.marker_x != v.old_marker_x || v.marker_y != v.old_marker_y) update_marker(d, v);
        } else {
          // Nothing to look at before the next poll point: the channels up to it in one run.
          drawn = std::min(until_poll, v.last - i + 1);
          // The run ends at the next poll point or the last channel, whichever is nearer: a view
          // of 100 channels is drawn as 64 and then 36.
          draw_channels(d, v, i, i + drawn - 1);
        }
        break;
    }
    i += drawn;
    until_poll -= drawn;
    // A run is not longer than until_poll, so the count meets 0 exactly and cannot jump past it.
    if (until_poll == 0) {
      d.platform.poll_now();
      until_poll = kChannelsPerPoll;
    }
    // Tested after the poll, so a key or close that the poll brought in is seen at once.
    Step s = after_channel(d, v);
    if (s != Step::Continue) return s;
  }
  return Step::Continue;
}

namespace {

// What follows every complete pass: background work, the mouse, the request check.
Step after_pass(Daq& d, PlotView& v) {
  idle_poll(d);
  // Brings keys typed at the terminal or waiting in a pipe into the buffer the pass tests.
  d.platform.console.key_waiting();
  Step s = Step::Continue;
  // The spectrum modes and the contour have separate mouse handling; projections have none here.
  if (v.mode <= kModeSpectrum) s = plot_mouse(d, v);
  else if (v.mode == kModeContour) s = contour_buttons(d, v);
  if (s != Step::Continue) return s;
  // Checked between passes, so these views hand over with a complete picture. Contour views also
  // check before a cell, inside drawing_pass.
  if (hand_over_due(d)) return Step::HandOver;
  return Step::Continue;
}

Step run_passes(Daq& d, PlotView& v) {
  for (int p = 0; p < v.passes_per_cycle; ++p) {
    Step s = drawing_pass(d, v);
    if (s != Step::Continue) return s;
    if (v.peak_marks) draw_peak_marks(d, v);
    d.platform.video.graphics.set_held(false);
    s = after_pass(d, v);
    if (s != Step::Continue) return s;
  }
  return Step::EndOfCycle;
}

// Shows the page just completed and makes the other one the drawing page. The first call shows
// page 0 and draws on 1, the next shows 1 and draws on 0, so two-parameter pictures are not seen
// being built up.
void flip_pages(Graphics& g, PlotView& v) {
  if (!v.page_flag) {
    v.page_flag = true;
    g.set_visual_page(0);
    g.set_active_page(1);
  } else {
    v.page_flag = false;
    g.set_visual_page(1);
    g.set_active_page(0);
  }
}

// What the last cycle of a display showed, so that an idle display (nothing new to draw)
// waits for the next poll event instead of drawing the same picture again.
struct Shown {
  bool recorded = false;
  uint16_t channels[kDotChannels];
  uint16_t overlay[kDotChannels];
  int overlay_count = 0;
  int first = 0, last = -1;
  int16_t array = -1, overlay_array = -1;
  uint16_t event_fill = 0;
  bool acquiring = false;
  long second = 0;
  uint32_t full_scale = 0;
  int mouse_x = 0, mouse_y = 0, buttons = 0;
};

// The run's time as the header counts it (it moves only while acquiring).
double run_seconds(Daq& d, const PlotView& v) {
  const Acq& q = d.acq;
  if (!q.acquiring) return v.elapsed_time;
  return (d.platform.clock.ticks() - q.run_start) / kTicksPerSecond + q.run_time;
}
long shown_second(Daq& d, const PlotView& v) { return static_cast<long>(run_seconds(d, v)); }

// The channels a cycle reads: the displayed range of the array and of the overlay.
int shown_range(Daq& d, const PlotView& v, int array, const uint16_t*& data) {
  const ArrayDescriptor& a = d.store.array_table[array];
  data = a.data + v.first;
  return std::max(0, std::min(v.last, a.length - 1) - v.first + 1);
}

bool same_as_shown(Daq& d, const PlotView& v, const Shown& s) {
  if (!s.recorded || s.array != v.array || s.overlay_array != v.overlay || s.first != v.first || s.last != v.last)
    return false;
  const Mouse& mouse = d.platform.video.mouse;
  if (s.event_fill != d.acq.event_buffer_fill || s.acquiring != d.acq.acquiring || s.second != shown_second(d, v) ||
      s.full_scale != v.y_full_scale || s.mouse_x != mouse.x() || s.mouse_y != mouse.y() || s.buttons != mouse.buttons() ||
      mouse.buttons() != 0)  // a held button repeats
    return false;
  // A preset time that has run out stops the run at the next refresh.
  if (d.acq.acquiring && d.acq.analyze_preset != 0 && run_seconds(d, v) >= d.acq.analyze_preset) return false;
  const uint16_t* data = nullptr;
  int n = shown_range(d, v, v.array, data);
  if (std::memcmp(data, s.channels, static_cast<size_t>(n) * 2) != 0) return false;
  if (v.overlay != -1) {
    n = shown_range(d, v, v.overlay, data);
    if (n != s.overlay_count || std::memcmp(data, s.overlay, static_cast<size_t>(n) * 2) != 0) return false;
  }
  return true;
}

void record_shown(Daq& d, const PlotView& v, Shown& s) {
  s.recorded = true;
  s.array = v.array;
  s.overlay_array = v.overlay;
  s.first = v.first;
  s.last = v.last;
  const uint16_t* data = nullptr;
  int n = std::min(shown_range(d, v, v.array, data), kDotChannels);
  std::memcpy(s.channels, data, static_cast<size_t>(n) * 2);
  s.overlay_count = 0;
  if (v.overlay != -1) {
    s.overlay_count = std::min(shown_range(d, v, v.overlay, data), kDotChannels);
    std::memcpy(s.overlay, data, static_cast<size_t>(s.overlay_count) * 2);
  }
  s.event_fill = d.acq.event_buffer_fill;
  s.acquiring = d.acq.acquiring;
  s.second = shown_second(d, v);
  s.full_scale = v.y_full_scale;
  const Mouse& mouse = d.platform.video.mouse;
  s.mouse_x = mouse.x();
  s.mouse_y = mouse.y();
  s.buttons = mouse.buttons();
}

// A display with no loop count and no exec, with nothing new since its last cycle, waits here
// (polling, saving full event buffers) until something changes or a key, the window's close,
// Ctrl-C, the end of the keys or an event word comes; the next cycle then draws it.
void wait_while_idle(Daq& d, PlotView& v, Shown& s) {
  Console& c = d.platform.console;
  while (same_as_shown(d, v, s)) {
    d.display.idle_waits++;
    idle_poll(d);
    if (c.key_waiting() || d.platform.video.close_pending() || d.platform.interrupted() || keys_exhausted(d) ||
        hand_over_due(d))
      break;
    // Standard input is waited on while it may bring keys; otherwise the wait is a sleep.
    if (c.input_gives_keys() && !c.at_end()) c.wait_input(10);
    else d.platform.wait_ms(10);
  }
  record_shown(d, v, s);
}

Step end_of_cycle(Daq& d, PlotView& v, Shown& shown) {
  d.display.cycles++;
  if (v.exec_once) return Step::Return;
  if (v.loop_count > 1) --v.loop_count;
  if (v.loop_count == 1) {
    if (v.cycle_all) {
      v.loop_count = v.loop_reload;
      return Step::NextArray;
    }
    d.store.return1 = 0;
    return Step::Return;
  }
  // Cycling through the arrays counts its cycles: it runs them as a loop count does.
  if (!v.exec_once && v.loop_count == 0) wait_while_idle(d, v, shown);
  if (v.mode == kModeContour || v.mode == kModeProjection) {
    flip_pages(d.platform.video.graphics, v);
    return Step::FullRedraw;
  }
  return Step::Refresh;
}

Step next_array(Daq& d, PlotView& v, bool graphics_started) {
  const Store& st = d.store;
  int found = -1;
  // With array_count 4 and array 2 on display, the search tries 3, 1 and 2: each candidate once,
  // the current array last, so a single plottable array is shown again.
  for (int tries = 1; tries < st.array_count && found < 0; ++tries) {
    int next = v.array + 1;
    // Entry 0 is left out of the cycle when the index wraps round.
    if (next >= st.array_count) next = 1;
    v.array = static_cast<int16_t>(next);
    const ArrayDescriptor& a = st.array_table[next];
    if (a.live() && a.data && plottable_type(a.type)) found = next;
  }
  // No array can be drawn, and without this exit the display would have nothing to show.
  if (found < 0) return Step::Exit;
  // Each array gets its own full range again, so a start or stop from the command line holds for
  // the first array only.
  int code = setup_array(d, v);
  if (code == 0) code = check_range(d, v);
  if (code == 0) return Step::GraphicsStart;
  v.fail_code = code;
  // Before the first picture there is no page worth writing.
  if (graphics_started) write_snapshot(d);
  return Step::Fail;
}

void exit_path(Daq& d, PlotView& v) {
  d.interp.plot_resume = false;
  d.platform.video.take_close_request();
  d.display.view_memories[0] = v;
  write_snapshot(d);
  d.platform.video.graphics.restore_crt_mode();
  TextScreen& s = d.platform.screen;
  s.text_mode(3);
  s.text_background(colour::kBlue);
  s.text_color(colour::kWhite);
  s.clear();
  std::fprintf(d.console_out(), "\n%s\n", d.acq.handler_description);
}

// The keypad of a terminal sends its own codes while the display runs, so that keypad "+",
// "-" and the digits are told apart from the main keys.
void terminal_keypad(Daq& d, bool application) {
  Console& c = d.platform.console;
  // Input from a pipe has no keypad, and the escape codes would only litter its output.
  if (!c.terminal()) return;
  // Text still in the stream's buffer must go out before the raw bytes, which do not pass through
  // that buffer.
  std::fflush(c.out());
  // ESC = selects the application keypad and ESC > the numeric one; two bytes are sent, without
  // the terminating zero.
  c.write_raw(application ? "\x1b=" : "\x1b>", 2);
}

int run_display(Daq& d, PlotView& v, Step step) {
  bool graphics_started = false;
  auto shown = std::make_unique<Shown>();
  for (;;) {
    switch (step) {
      case Step::GraphicsStart:
        start_graphics(d, v);
        graphics_started = true;
        step = Step::FullRedraw;
        break;
      case Step::ViewReset:
        view_reset(d, v);
        step = Step::FullRedraw;
        break;
      case Step::FullRedraw:
        full_redraw(d, v);
        step = Step::Refresh;
        break;
      case Step::Refresh:
        step = refresh(d, v);
        if (step == Step::Continue) step = run_passes(d, v);
        break;
      case Step::EndOfCycle: step = end_of_cycle(d, v, *shown); break;
      case Step::NextArray: step = next_array(d, v, graphics_started); break;
      case Step::HandOver:
        save_for_resume(d, v);
        write_snapshot(d);
        return 0;
      case Step::Return:
        write_snapshot(d);
        return 0;
      case Step::Exit: exit_path(d, v); return 0;
      case Step::Fail: return v.fail_code;
      case Step::Continue: step = Step::Refresh; break;
    }
  }
}

int plot_command(Daq& d) {
  PlotView v;
  Step first = Step::GraphicsStart;
  if (d.interp.plot_resume) {
    if (int code = resume_view(d, v)) return code;
  } else if (int code = read_command_line(d, v, first)) {
    return code;
  }
  Display& disp = d.display;
  disp.running = true;
  d.platform.video.set_taking_keys(true);
  // Piped standard input is the command input: only a display that a key alone can end takes
  // its waiting lines as keys, and none does when the keys are given ahead in a key file.
  Console& con = d.platform.console;
  con.set_display_keys(true, ends_only_by_key(v) && !con.has_key_file());
  con.key_waiting();  // keys given ahead are there from the display's first channel
  terminal_keypad(d, true);
  int result = run_display(d, v, first);
  d.platform.video.graphics.set_held(false);
  terminal_keypad(d, false);
  d.platform.video.set_taking_keys(false);
  con.set_display_keys(false, true);
  disp.running = false;
  return result;
}

}  // namespace

// Guards a resume: both indices must lie within the table, be live and have data. An overlay of -1
// means there is none.
bool view_array_live(Daq& d, const PlotView& v) {
  auto live = [&](int index) {
    if (index < 0 || index >= d.store.array_count) return false;
    const ArrayDescriptor& a = d.store.array_table[index];
    return a.live() && a.data != nullptr;
  };
  return live(v.array) && (v.overlay == -1 || live(v.overlay));
}

int check_view_range(Daq& d, const char* command, int view_type, double start, double stop, int32_t length) {
  // One-parameter views index the dot tables by channel, and these end at 4095.
  if (view_type == 0 && stop > 4095) return command_fail(d, 10, "\nERROR(%s): Stop > 4095 channels.\n", command);
  if (stop <= start) return command_fail(d, 11, "\nERROR(%s): Start channel >= stop channel.\n", command);
  // The stop channel is itself drawn, so 511 is the highest one allowed for a length of 512.
  if (stop >= length) return command_fail(d, 12, "\nERROR(%s): Stop channel >= length.\n", command);
  return 0;
}

void save_for_resume(Daq& d, const PlotView& v) {
  d.display.view_memories[0] = v;
  d.display.resume_state = v;
  d.interp.plot_resume = true;
}

void view_reset(Daq& d, PlotView& v) {
  Graphics& g = d.platform.video.graphics;
  v.window_x_low = 0;
  v.window_x_high = 64;
  v.window_y_low = 0;
  v.window_y_high = 64;
  // After a resume the scale loaded from ResumeState must survive, so it is fitted only when
  // plot_resume is clear.
  if (!d.interp.plot_resume) fit_initial_scale(d, v);
  // Cleared only after the test above; from now on each view reset fits the scale afresh.
  d.interp.plot_resume = false;
  g.set_graph_mode(kVgaMed);
  // The flag and both pages have to agree, or flip_pages would show the page being drawn on.
  v.page_flag = false;
  g.set_visual_page(0);
  g.set_active_page(0);
  d.acq.run_start = d.acq.run_start_copy;
  d.platform.video.mouse.reset();
  // In the row mode the cursor survives a reset; the other modes start without it.
  if (v.mode != kModeRow) v.cursor_on = false;
}

void start_graphics(Daq& d, PlotView& v) {
  // The graphics system has to be up before view_reset sets a mode and selects pages.
  d.platform.video.init_graph();
  d.display.graphics_ready = true;
  view_reset(d, v);
}

std::span<const Command> display_commands() {
  // The table is static because the returned span only refers to it and must stay valid after the
  // call.
  static const Command table[] = {
      {"plot", plot_command, true},
  };
  return table;
}

}  // namespace daq
