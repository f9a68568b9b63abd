// The display window driven as the display drives it, for the test on a real X server
// (window_test.py): a spectrum-like picture drawn into the framebuffer and written as a PNG
// (argv[1]) for the test to compare with a screenshot; the BIOS key codes and the mouse that
// arrive written to standard output as "key 2c7a" and "mouse 100 200 1"; commands one a line
// on the file descriptor argv[2]:
//   text          the text screen in place of the graphics
//   graphics      graphics started again (the window reopened if it was closed)
//   high          the 640 x 480 page, the picture drawn on it and written as PICTURE-high.png
//   keys on|off   the display takes the window's keys, or not
//   warp X Y      the mouse set to (X, Y)
//   quit
// Each command is answered "done <command>" once the window has had time to show its result.
// "closed" means the operator closed the window during the display, "no window" that it is
// gone.
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/png_file.h"

namespace {

using daq::Graphics;
namespace colour = daq::colour;

// A frame, header texts in their colours, soft keys, a dotted grid, two peaks over a
// background as dots, and a marker line.
void draw_spectrum(Graphics& g) {
  g.set_color(colour::kWhite);
  g.rectangle(0, 55, 639, 349);
  const char* soft_keys[] = {"Exit", "Fit", "Zoom", "Pan", "", "", "Cnts", "Auto", "Grid", "Home"};
  for (int i = 0; i < 10; ++i) {
    g.set_color(i % 2 ? colour::kLightCyan : colour::kLightGreen);
    g.rectangle(i * 64, 0, i * 64 + 63, 20);
    g.out_text_xy(i * 64 + 8, 7, soft_keys[i]);
  }
  g.set_color(colour::kYellow);
  g.out_text_xy(8, 30, "spec  0 - 1023   Full scale 512");
  g.set_color(colour::kLightRed);
  g.out_text_xy(400, 30, "TIME 12.5 s");
  g.set_color(colour::kDarkGray);
  g.set_line_style(daq::kUserBitLine, 0x1111, 1);
  for (int x = 64; x < 640; x += 64) g.line(x, 56, x, 348);
  for (int y = 100; y < 349; y += 50) g.line(1, y, 638, y);
  g.set_line_style(daq::kSolidLine, 0xFFFF, 1);
  for (int x = 1; x < 639; ++x) {
    double counts = 20 + 230 * std::exp(-std::pow((x - 200) / 18.0, 2)) + 140 * std::exp(-std::pow((x - 450) / 30.0, 2));
    g.put_pixel(x, 348 - static_cast<int>(counts), colour::kYellow);
  }
  g.set_color(colour::kLightMagenta);
  g.line(450, 56, 450, 2000);  // down past the bottom of the page: clipped
  g.set_fill_style(daq::kSolidFill, colour::kBlue);
  g.bar(560, 300, 620, 340);
}

void show_text_screen(daq::TextMirror& text) {
  text.set_attr(0x1F);
  text.clear();
  const char* help = "\nF5  = Display single parameter\n left, right, up, down arrows move cursor.\n";
  text.write(help, std::strlen(help));
  text.set_attr(0x4E);
  text.write(" Press enter to continue....", 28);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: window_probe PICTURE.png COMMAND_FD\n");
    return 2;
  }
  const int control_fd = std::atoi(argv[2]);
  auto platform = std::make_unique<daq::Platform>();
  daq::Platform& p = *platform;
  p.console.open_stdin();
  // The probe's own lines go past the console, so the text screen shows only the system's.
  FILE* out = fdopen(dup(1), "w");
  daq::Video& video = p.video;
  video.init_graph();
  if (!video.has_window()) {
    std::fprintf(out, "no window\n");
    return 3;
  }
  draw_spectrum(video.graphics);
  std::string error;
  if (!daq::write_png(argv[1], video.graphics.page_pixels(0), Graphics::kWidth, Graphics::kMedHeight, error)) {
    std::fprintf(stderr, "window_probe: %s\n", error.c_str());
    return 2;
  }
  video.set_taking_keys(true);
  video.mouse.reset();
  std::fprintf(out, "ready\n");
  std::fflush(out);

  int mouse_x = -1, mouse_y = -1, buttons = -1;
  bool had_window = true;
  std::string commands;
  for (;;) {
    p.wait_ms(2);
    while (p.console.key_waiting()) {
      int code = p.console.read_key();
      if (code < 0) break;
      std::fprintf(out, "key %04x\n", code);
    }
    daq::Mouse& m = video.mouse;
    if (m.x() != mouse_x || m.y() != mouse_y || m.buttons() != buttons) {
      mouse_x = m.x(), mouse_y = m.y(), buttons = m.buttons();
      std::fprintf(out, "mouse %d %d %d\n", mouse_x, mouse_y, buttons);
    }
    if (video.take_close_request()) std::fprintf(out, "closed\n");
    if (had_window && !video.has_window()) std::fprintf(out, "no window\n");
    had_window = video.has_window();
    std::fflush(out);

    struct pollfd control = {control_fd, POLLIN, 0};
    if (poll(&control, 1, 0) <= 0) continue;
    char buf[256];
    ssize_t n = read(control_fd, buf, sizeof buf);
    if (n <= 0) return 0;
    commands.append(buf, static_cast<size_t>(n));
    for (size_t nl; (nl = commands.find('\n')) != std::string::npos; commands.erase(0, nl + 1)) {
      std::string command = commands.substr(0, nl);
      if (command == "quit") return 0;
      if (command == "text") {
        video.graphics.restore_crt_mode();
        show_text_screen(video.text);
      } else if (command == "graphics") {
        video.init_graph();
        draw_spectrum(video.graphics);
        had_window = video.has_window();
      } else if (command == "high") {
        video.graphics.set_graph_mode(daq::kVgaHi);
        draw_spectrum(video.graphics);
        std::string high = std::string(argv[1]).substr(0, std::strlen(argv[1]) - 4) + "-high.png";
        if (!daq::write_png(high, video.graphics.page_pixels(0), Graphics::kWidth, Graphics::kHiHeight, error)) {
          std::fprintf(stderr, "window_probe: %s\n", error.c_str());
          return 2;
        }
      } else if (command == "keys on" || command == "keys off") {
        video.set_taking_keys(command == "keys on");
      } else if (int x, y; std::sscanf(command.c_str(), "warp %d %d", &x, &y) == 2) {
        video.mouse.set_position(x, y);
      }
      p.wait_ms(150);  // pumped and presented meanwhile
      std::fprintf(out, "done %s\n", command.c_str());
      std::fflush(out);
    }
  }
}
