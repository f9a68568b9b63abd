// The display's text screens: the preset prompt, the help screen, the unknown-key message,
// and the waits they share. Every wait polls and saves full event buffers, as the keyboard
// wait of the command loop does, so a run goes on being recorded while the operator reads.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/plot.h"
#include "lang/waits.h"
#include "platform/keys.h"

namespace daq {

namespace {

void show_help_text(Daq& d) {
  static const char* const lines[] = {
      "F5  = Display single parameter\n",
      "F6  = Display 3-dimen projection 2 parameter\n",
      "F7  = Display color contour 2 parameter, Psd\n",
      " left, right, up, down arrows move cursor. (ctl = slow)\n",
      " z = zoom (ctl = slow), Z = unzoom, (,) = PanLeft, (.) = PanRight\n",
      " End = autoscale, < = SlowPanLeft, > = SlowPanRight\n",
      " PageUp   = set start channel to cursor channel.\n",
      " PageDown = set stop  channel to cursor channel.\n",
      " a = begin accepting data.   s = stop accepting data.\n",
      " 1,2,3,4 = Display first, second, third, fourth quarter of display.\n",
      " Home = Display entire spectrum.\n",
      " + = Y scale * 2, - = Y scale / 2.\n",
      " l = linear display.   L = log diaplay (100.0 log10(counts).\n",
      " C = clear DISPLAYED spectrum to 0.\n",
      " g = G = toggle grid.\n",
      " p = change 3d perspective.\n",
      " m = display mean and sdev (with fit option).\n",
      " P = find, fit and mark the peaks shown (help peaks).\n",
      " t = change preset acquire time (0 = infinite).\n",
      " alt-c = Enter Calibration Data.  alt-f = Linear Fit.  R = Begin New Fit.\n",
      " ctl x, alt x, or esc = exit plot.\n",
      " Press enter to continue....",
  };
  FILE* out = d.console_out();
  std::fprintf(out, "\n%s", d.acq.handler_description);
  for (const char* line : lines) std::fputs(line, out);
}

// The operator closed the window or pressed Ctrl-C: no key is waited for any more.
bool window_closed(Daq& d) { return d.platform.video.close_pending() || d.platform.interrupted(); }

// A key typed into the window (or given ahead in the key file) at a prompt edits the line
// there.
bool window_line_key(Daq& d, std::string& line) {
  TextMirror& text = d.platform.video.text;
  const int key = d.platform.console.read_key();
  const int c = key & 0xFF;
  if (key == key::Enter) {
    text.write("\n", 1);
    return true;
  }
  if (key == key::Backspace) {
    if (!line.empty()) {
      line.pop_back();
      text.write("\b \b", 3);
    }
  } else if (c >= 32 && c < 127) {
    line.push_back(static_cast<char>(c));
    const char ch = static_cast<char>(c);
    text.write(&ch, 1);
  }
  return false;
}

}  // namespace

bool keys_exhausted(Daq& d) { return d.platform.console.display_keys_ended() && !d.platform.video.has_window(); }

bool wait_any_key(Daq& d, int* key) {
  Console& c = d.platform.console;
  for (;;) {
    if (c.key_waiting()) {
      int k = c.read_key();
      if (key) *key = k;
      return k >= 0;
    }
    if (window_closed(d) || keys_exhausted(d)) return false;
    idle_poll(d);
    c.wait_input(10);
  }
}

void press_enter_in_display(Daq& d) {
  std::fputs("\nPress enter to continue....", d.console_out());
  wait_any_key(d);
}

bool read_prompt_line(Daq& d, char* out, int size) {
  Console& c = d.platform.console;
  std::string line;
  for (;;) {
    if (window_closed(d)) return false;
    if (c.pushed_key_waiting()) {
      if (window_line_key(d, line)) break;
      continue;
    }
    if (c.input_gives_keys() && c.line_waiting()) {
      if (!c.read_line(line)) return false;
      break;
    }
    if (keys_exhausted(d)) return false;
    idle_poll(d);
    c.wait_input(10);
  }
  std::snprintf(out, static_cast<size_t>(size), "%s", line.c_str());
  return true;
}

void enter_text_screen(Daq& d) {
  std::fflush(d.console_out());
  d.platform.video.graphics.restore_crt_mode();
}

void leave_text_screen(Daq& d, int mode) {
  std::fflush(d.console_out());
  d.platform.video.graphics.set_graph_mode(mode);
}

Step preset_prompt(Daq& d, PlotView& v) {
  enter_text_screen(d);
  std::fprintf(d.console_out(), "\nCurrent analyze preset time is %.0lf seconds.\n\nEnter new value. ",
               d.acq.analyze_preset);
  char line[256];
  double value;
  if (read_prompt_line(d, line, sizeof line) && std::sscanf(line, "%lf", &value) == 1) d.acq.analyze_preset = value;
  leave_text_screen(d);
  return Step::FullRedraw;
}

Step help_screen(Daq& d, PlotView& v) {
  enter_text_screen(d);
  show_help_text(d);
  wait_any_key(d);
  leave_text_screen(d);
  return Step::FullRedraw;
}

Step unknown_key(Daq& d, PlotView& v, int key) {
  // The message appears where the text cursor stands, on the graphics screen as well.
  char text[32];
  std::snprintf(text, sizeof text, "key was %x", key);
  const TextMirror& mirror = d.platform.video.text;
  Graphics& g = d.platform.video.graphics;
  g.set_color(colour::kWhite);
  g.out_text_xy(mirror.cursor_column() * 8, mirror.cursor_row() * 14 + 3, text);
  std::fprintf(d.console_out(), "%s\n", text);
  std::fflush(d.console_out());
  wait_any_key(d);
  return Step::FullRedraw;
}

}  // namespace daq
