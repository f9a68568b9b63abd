// The mouse's soft keys act once per press; held, they repeat as a held key does (after half
// a second, ten times a second).
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "display/display_fixture.h"
#include "platform/keys.h"
#include "platform/poller.h"
#include "platform/presenter.h"

namespace daq::test {
namespace {

// The operator's hand: the right button held over "Pan" during the given spans of the manual
// clock (seconds), Esc at 2 s. Each poll moves the clock on a little, as drawing takes time.
struct Hand : Poller {
  Daq& d;
  std::vector<std::pair<double, double>> held;
  bool esc_sent = false;
  Hand(Daq& daq, std::vector<std::pair<double, double>> spans) : d(daq), held(std::move(spans)) {}
  void poll_now() override {
    Clock& clock = d.platform.clock;
    clock.advance(0.0005);
    const double now = clock.seconds();
    Mouse& mouse = d.platform.video.mouse;
    mouse.device_moved(200, 20);  // the Pan slot of the soft-key row
    int buttons = 0;
    for (auto [from, to] : held)
      if (now >= from && now < to) buttons = Mouse::kRight;
    mouse.device_buttons(buttons);
    if (!esc_sent && now >= 2.0) {
      esc_sent = true;
      d.platform.console.push_key(key::Esc);
    }
  }
};

TEST(SoftKeys, APressActsOnceAndAHeldButtonRepeatsAtKeyPace) {
  const struct {
    const char* what;
    std::vector<std::pair<double, double>> held;
    int low, high;  // channels panned
  } cases[] = {
      {"a click", {{0.2, 0.3}}, 1, 1},
      {"held 0.4 s", {{0.2, 0.6}}, 1, 1},
      {"two clicks", {{0.2, 0.3}, {0.5, 0.6}}, 2, 2},
      {"held 1 s", {{0.2, 1.2}}, 5, 7},  // at 0.2, then 0.7, 0.8 ... 1.1
  };
  for (const auto& c : cases) {
    DisplayDaq t("define x 1024\n");
    t.run();
    Hand hand(t.d, c.held);
    t.d.platform.add_poller(&hand);
    t.d.platform.video.init_graph();  // the video device polls the mouse from now on
    t.d.platform.console.open_text("x start 100 stop 600\n");
    // A window would keep a display that only a key ends waiting for one.
    struct NoWindow : Presenter {
      void pump(Mouse&, PresenterInput&) override {}
      void present(const Graphics&, const TextMirror&) override {}
    };
    t.d.platform.video.attach_presenter(std::make_unique<NoWindow>());
    t.d.interp.commands.find("plot")->second->fn(t.d);
    t.d.platform.remove_poller(&hand);
    const int panned = static_cast<int>(t.last_view().start_channel) - 100;
    EXPECT_GE(panned, c.low) << c.what;
    EXPECT_LE(panned, c.high) << c.what;
  }
}

}  // namespace
}  // namespace daq::test
