// A display that only a key can end draws again only when something it shows changed: counts
// in the shown range or the overlay's, the mouse, the run; otherwise it waits at the poll. A
// display with a loop count runs its cycles as before.
#include <gtest/gtest.h>

#include <functional>

#include "acq/acq.h"
#include "display/display_fixture.h"
#include "platform/keys.h"
#include "platform/poller.h"
#include "platform/presenter.h"

namespace daq::test {
namespace {

// A window that calls `each` at every pump (every few milliseconds of the manual clock).
struct ScriptedWindow : Presenter {
  int pumps = 0;
  std::function<void(int, Mouse&)> each;
  void pump(Mouse& mouse, PresenterInput& in) override {
    ++pumps;
    if (each) each(pumps, mouse);
  }
  void present(const Graphics&, const TextMirror&) override {}
};

// Esc once 1.2 s of the manual clock have passed (the clock moves only while the display
// waits) or 500 cycles were drawn, whichever comes first.
struct EscLater : Poller {
  Daq& d;
  bool sent = false;
  explicit EscLater(Daq& daq) : d(daq) {}
  void poll_now() override {
    if (sent || (d.platform.clock.seconds() < 1.2 && d.display.cycles < 500)) return;
    sent = true;
    d.platform.console.push_key(key::Esc);
  }
};

struct Watched {
  uint64_t cycles = 0, idle_waits = 0;
};

// Runs "plot line" with the window; `each` may change things while it runs.
Watched watch(const std::string& line, std::function<void(DisplayDaq&, int, Mouse&)> each = {}) {
  DisplayDaq t("define x 1024\ndefine o 1024\n");
  t.run();
  auto w = std::make_unique<ScriptedWindow>();
  EscLater esc(t.d);
  t.d.platform.add_poller(&esc);
  if (each) w->each = [&t, each](int pump, Mouse& m) { each(t, pump, m); };
  t.d.platform.video.attach_presenter(std::move(w));
  t.d.platform.console.open_text(line + "\n");
  t.d.interp.commands.find("plot")->second->fn(t.d);
  t.d.platform.remove_poller(&esc);
  return {t.d.display.cycles, t.d.display.idle_waits};
}

TEST(IdleDisplay, WaitsUntilWhatItShowsChanges) {
  auto count_at = [](int channel) {
    return [channel](DisplayDaq& t, int pump, Mouse&) {
      if (pump % 10 == 0) t.array(channel < 2000 ? "x" : "o").data[channel % 1000]++;
    };
  };
  const struct {
    const char* what;
    const char* line;
    std::function<void(DisplayDaq&, int, Mouse&)> each;
    bool draws;
  } cases[] = {
      {"nothing changes", "x", {}, false},
      {"counts in the shown range", "x start 100 stop 600", count_at(500), true},
      {"counts outside it", "x start 100 stop 600", count_at(800), false},
      {"counts in the overlay's range", "x overlay o stop 600", count_at(2300), true},
      {"counts in an array not shown", "x stop 600", count_at(2300), false},
      {"the mouse moves", "x", [](DisplayDaq&, int pump, Mouse& m) { m.device_moved(pump % 600, 200); }, true},
  };
  for (const auto& c : cases) {
    Watched w = watch(c.line, c.each);
    if (c.draws) {
      EXPECT_GT(w.cycles, 20u) << c.what;
      EXPECT_LT(w.cycles, 500u) << c.what << ": it waited between changes";
    } else {
      EXPECT_LE(w.cycles, 3u) << c.what;
      EXPECT_GT(w.idle_waits, 50u) << c.what;
    }
  }
}

TEST(IdleDisplay, APresetTimeStopsTheRunWhenItRunsOutNotAtTheNextSecond) {
  DisplayDaq t("define x 1024\nloadint adc8\n");
  t.run();
  intstate(t.d, 1);  // a run of the quiet laboratory: nothing counts, only its clock moves
  ASSERT_TRUE(t.d.acq.acquiring);
  t.d.acq.analyze_preset = 2.5;
  t.d.platform.video.attach_presenter(std::make_unique<ScriptedWindow>());
  // Notes when the run stopped; Esc at 4 s.
  struct Watch : Poller {
    Daq& d;
    double stopped_at = -1;
    explicit Watch(Daq& daq) : d(daq) {}
    void poll_now() override {
      const double now = d.platform.clock.seconds();
      if (stopped_at < 0 && !d.acq.acquiring) stopped_at = now;
      if (now >= 4.0 && d.display.running) d.platform.console.push_key(key::Esc);
    }
  } watch(t.d);
  t.d.platform.add_poller(&watch);
  const double started = t.d.platform.clock.seconds();
  t.d.platform.console.open_text("x\n");
  t.d.interp.commands.find("plot")->second->fn(t.d);
  t.d.platform.remove_poller(&watch);
  ASSERT_GE(watch.stopped_at, 0);
  EXPECT_NEAR(watch.stopped_at - started, 2.5, 0.1);
}

TEST(IdleDisplay, ADisplayThatCountsItsCyclesRunsThem) {
  Watched w = watch("x loop 40");
  EXPECT_EQ(w.cycles, 39u);
  EXPECT_EQ(w.idle_waits, 0u);
  // Cycling through the arrays ends only by a key, but steps on after its count.
  w = watch("* loop 5");
  EXPECT_GE(w.cycles, 500u);
  EXPECT_EQ(w.idle_waits, 0u);
}

}  // namespace
}  // namespace daq::test
