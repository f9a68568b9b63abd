// Drawing passes of the plot display over 4096 channels into the framebuffer, through the
// display's own pass (the channel-to-pixel mapping, the erase and the dot, the key test and
// the poll point after every channel), against a bare loop writing the same 8192 pixels of a
// page at positions already known. Both in the state of a lab: 150 arrays defined, the
// spectrum full of counts, the page drawn once before.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "display/plot.h"
#include "platform/presenter.h"
#include "session/command_loop.h"

namespace {

using namespace daq;

struct Lab {
  Daq d;
  PlotView v;
  Lab() {
    d.platform.console.open_text({});
    d.platform.video.force_headless();
    std::string setup;
    for (int i = 0; i < 150; ++i) setup += "define a" + std::to_string(i) + " 4096\n";
    d.platform.console.open_text(setup);
    d.interp.ipl_done = true;
    command_loop(d, &d.platform.console, d.console_out());
    std::mt19937 rng(7);
    std::normal_distribution<double> peak(2000, 300);
    uint16_t* data = d.store.array_table[75].data;
    for (int n = 0; n < 400000; ++n) {
      int c = static_cast<int>(peak(rng));
      if (c >= 0 && c < 4096) ++data[c];
    }
    v.array = 75;
    v.start_channel = 0;
    v.stop_channel = 4095;
    v.loop_count = 2;  // a display that ends by itself: the end of input does not end it
    d.platform.video.init_graph();
    d.platform.video.graphics.set_graph_mode(kVgaMed);
    fit_initial_scale(d, v);
    full_redraw(d, v);
    drawing_pass(d, v);
  }
};

void BM_BarePixelLoop(benchmark::State& state) {
  Lab lab;
  // The positions the display computes, taken as given.
  std::vector<uint16_t> xs(4096), ys(4096), old_x(4096), old_y(4096);
  for (int i = 0; i < 4096; ++i) {
    xs[i] = old_x[i] = static_cast<uint16_t>(pixel_x(lab.v, i));
    ys[i] = old_y[i] = static_cast<uint16_t>(pixel_y(lab.v, lab.d.store.array_table[75].data[i]));
  }
  static uint8_t page[640 * 350];
  for (auto _ : state) {
    for (int i = 0; i < 4096; ++i) {
      page[old_y[i] * 640 + old_x[i]] = 0;
      page[ys[i] * 640 + xs[i]] = 15;
    }
    benchmark::DoNotOptimize(page);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("passes");
}
BENCHMARK(BM_BarePixelLoop);

void BM_DrawingPass(benchmark::State& state) {
  Lab lab;
  for (auto _ : state) {
    Step s = drawing_pass(lab.d, lab.v);
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("passes");
}
BENCHMARK(BM_DrawingPass);

// A contour picture of a full 64 x 64 array (dot size 2: 3 x 3 pixels a cell), as a cycle of
// the display draws it: the page cleared with its frame and legend, then every cell in turn
// with the request test before it. Against a bare loop painting the same cells' pixels in
// colours already known.
struct ContourLab : Lab {
  ContourLab() {
    uint16_t* data = d.store.array_table[76].data;
    for (int i = 0; i < 4096; ++i) data[i] = static_cast<uint16_t>((i * 37) % 300);
    d.store.array_table[76].type = 1;
    v = PlotView();
    v.array = 76;
    v.view_type = 1;
    v.mode = kModeContour;
    v.start_channel = 0;
    v.stop_channel = 4095;
    v.loop_count = 2;
    fit_initial_scale(d, v);
    full_redraw(d, v);
  }
};

void BM_BareContourFill(benchmark::State& state) {
  ContourLab lab;
  std::vector<uint8_t> colours(4096);
  for (int i = 0; i < 4096; ++i) colours[i] = static_cast<uint8_t>(1 + i % 15);
  static uint8_t page[640 * 350];
  for (auto _ : state) {
    std::memset(page, 0, sizeof page);
    for (int i = 0; i < 4096; ++i) {
      const int y = i / 64, x = i % 64;
      uint8_t* p = page + (316 - 4 * y) * 640 + 6 * x + 129;
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) p[r * 640 + c] = colours[i];
    }
    benchmark::DoNotOptimize(page);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("pictures");
}
BENCHMARK(BM_BareContourFill);

void BM_ContourPicture(benchmark::State& state) {
  ContourLab lab;
  for (auto _ : state) {
    full_redraw(lab.d, lab.v);
    Step s = drawing_pass(lab.d, lab.v);
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("pictures");
}
BENCHMARK(BM_ContourPicture);

// The same passes with a window (SDL's offscreen driver: a real renderer, no display server):
// the window is presented from the poll points at most 60 times a second, however fast the
// passes run, so it costs the passes next to nothing.
void BM_DrawingPassInAWindow(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string why_not;
  std::unique_ptr<Presenter> window = open_window(why_not);
  if (!window) {
    state.SkipWithError(("no window: " + why_not).c_str());
    return;
  }
  Lab lab;
  Video& video = lab.d.platform.video;
  video.attach_presenter(std::move(window));
  const uint64_t presents = video.presents();
  const double start = lab.d.platform.clock.seconds();
  for (auto _ : state) {
    Step s = drawing_pass(lab.d, lab.v);
    benchmark::DoNotOptimize(s);
  }
  const double seconds = lab.d.platform.clock.seconds() - start;
  state.SetItemsProcessed(state.iterations());
  state.counters["presents_per_s"] = static_cast<double>(video.presents() - presents) / seconds;
  state.SetLabel("passes");
}
BENCHMARK(BM_DrawingPassInAWindow);

}  // namespace
