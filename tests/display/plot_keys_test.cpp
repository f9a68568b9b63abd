// The display's keys, fed as whole BIOS key codes: the range keys with their limits, scale
// and display keys, the view memories, gate sets, the keypad selection, unknown keys.
#include <gtest/gtest.h>

#include "acq/acq.h"
#include "display/display_fixture.h"
#include "platform/keys.h"

namespace daq::test {
namespace {

int run_plot(DisplayDaq& t, const std::string& operands) {
  t.d.platform.console.open_text(operands + "\n");
  return t.d.interp.commands.find("plot")->second->fn(t.d);
}

// The view a display on the given range leaves after the keys, then Esc.
ViewMemory view_after(const char* setup, const char* operands, std::initializer_list<int> keys) {
  DisplayDaq t(setup);
  t.run();
  t.keys(keys);
  t.keys({key::Esc});
  run_plot(t, operands);
  return t.last_view();
}

TEST(PlotKeys, RangeKeysAndTheirLimits) {
  const struct {
    const char* operands;
    int key;
    float start, stop;
  } cases[] = {
      {"x start 0 stop 100", 0x2C7A, 50, 100},     // z: the start moves first, then 50 is not above 60
      {"x start 0 stop 60", 0x2C7A, 0, 60},        // z: 60 is not above 60
      {"x start 0 stop 200", 0x2C7A, 50, 150},     // z
      {"x start 0 stop 200", 0x2C1A, 1, 199},      // Ctrl-Z: slow zoom
      {"x start 40 stop 900", 0x2C5A, 0, 950},     // Z
      {"x start 50 stop 500", 0x332C, 50, 500},    // , with start 50 does nothing
      {"x start 51 stop 500", 0x332C, 1, 450},     // ,
      {"x start 1 stop 500", 0x333C, 1, 500},      // < with start 1 does nothing
      {"x start 0 stop 1023", 0x343E, 0, 1023},    // > at the array's end does nothing
      {"x start 0 stop 1023", 0x0332, 255.75f, 511.5f},  // 2: the second quarter
      {"x start 0 stop 1000", 0x0231, 0, 250},     // 1
      {"x start 0 stop 1000", 0x0534, 750, 1000},  // 4
      {"x start 100 stop 500", key::Home, 0, 1023},
      {"x start 100 stop 500", 0x0D2B, 100, 500},  // "+" of the main keyboard is no key of the display
  };
  for (const auto& c : cases) {
    ViewMemory m = view_after("define x 1024\n", c.operands, {c.key, key::Esc});
    EXPECT_EQ(m.start_channel, c.start) << c.operands << " key " << std::hex << c.key;
    EXPECT_EQ(m.stop_channel, c.stop) << c.operands << " key " << std::hex << c.key;
  }
}

TEST(PlotKeys, ScaleAndDisplayKeysOnTheView) {
  DisplayDaq t("define x 1024\n");
  t.run();
  PlotView v = view_of(t.d, 0, 0, 1023);
  EXPECT_EQ(plot_key(t.d, v, 0x264C), Step::FullRedraw);  // L
  EXPECT_TRUE(v.log_display);
  EXPECT_EQ(v.y_full_scale, 512u);
  EXPECT_EQ(v.scale_steps, 5);
  EXPECT_TRUE(v.grid_on);
  EXPECT_FALSE(v.autoscale);
  EXPECT_EQ(plot_key(t.d, v, 0x266C), Step::FullRedraw);  // l
  EXPECT_FALSE(v.log_display);
  EXPECT_TRUE(v.autoscale);
  v.y_full_scale = 65535;
  v.scale_steps = 12;
  EXPECT_EQ(plot_key(t.d, v, key::KeypadPlus), Step::FullRedraw);
  EXPECT_EQ(v.y_full_scale, 65535u);
  EXPECT_EQ(v.scale_steps, 12);
  EXPECT_EQ(plot_key(t.d, v, key::KeypadMinus), Step::FullRedraw);
  EXPECT_EQ(v.y_full_scale, 32767u);
  EXPECT_EQ(plot_key(t.d, v, key::End), Step::FullRedraw);
  EXPECT_TRUE(v.autoscale);
  EXPECT_EQ(plot_key(t.d, v, key::Home), Step::ViewReset);
  EXPECT_EQ(plot_key(t.d, v, 0x3920), Step::FullRedraw);  // Space
  EXPECT_TRUE(v.cursor_on);
  EXPECT_EQ(plot_key(t.d, v, 0x2064), Step::FullRedraw);  // d: 2 -> 3 -> 0
  EXPECT_EQ(plot_key(t.d, v, 0x2064), Step::FullRedraw);
  EXPECT_EQ(v.dot_size, 0);
}

TEST(PlotKeys, CursorKeysMoveTheMarkerAndGoOnDrawing) {
  DisplayDaq t("define x 1024\n");
  t.run();
  PlotView v = view_of(t.d, 0, 0, 1023);
  EXPECT_EQ(plot_key(t.d, v, key::Left), Step::Continue);
  EXPECT_FLOAT_EQ(v.cursor_x, 319.5f - 31.95f);
  EXPECT_EQ(v.marker_x, 287);
  EXPECT_TRUE(v.cursor_on);
  EXPECT_EQ(t.d.platform.video.mouse.x(), 287);  // the pointer follows the marker
  v.cursor_x = 10;
  EXPECT_EQ(plot_key(t.d, v, key::Left), Step::FullRedraw);  // at the edge: the range extends left
  EXPECT_EQ(plot_key(t.d, v, key::Up), Step::Continue);
  EXPECT_EQ(v.marker_y, 210);
}

TEST(PlotKeys, ViewMemoriesStoreAndBringBackTheView) {
  ViewMemory m = view_after("define x 1024\n", "x start 10 stop 200", {key::CtrlF(3), key::Home, key::F(3)});
  EXPECT_EQ(m.start_channel, 10.0f);
  EXPECT_EQ(m.stop_channel, 200.0f);
}

TEST(PlotKeys, AnEmptyMemoryIsAnUnknownKey) {
  DisplayDaq t("define x 1024\n");
  t.run();
  t.keys({key::F(3), 0x3920, key::Esc});  // the key after the message is only waited for
  run_plot(t, "x");
  EXPECT_NE(t.output().find("key was 3d00\n"), std::string::npos);
  EXPECT_EQ(t.last_view().stop_channel, 1023.0f);
}

TEST(PlotKeys, UnknownKeysAreReportedAndWaitForAKey) {
  for (int code : {0x0D2B, 0x1234, 0xFFFF, 0}) {
    DisplayDaq t("define x 1024\n");
    t.run();
    t.keys({code, 0x3920, key::Esc});
    EXPECT_EQ(run_plot(t, "x"), 0);
    char text[32];
    std::snprintf(text, sizeof text, "key was %x\n", code);
    EXPECT_NE(t.output().find(text), std::string::npos) << text;
  }
}

struct GateSet : DisplayDaq {
  GateSet(int flag, int directory_dv) : DisplayDaq("define x 1024\nvector 7 x\n") {
    run();
    Routing& r = d.routing;
    r.rgate_table[149].dv = static_cast<uint16_t>(flag);
    r.gate_vector_mark[7] = 1;
    r.rgate_table[7] = {0, 0, 3, 4, 5, static_cast<uint16_t>(directory_dv)};
    v = view_of(d, 0, 0, 1023);
    v.gate_vector = 7;
  }
  PlotView v;
};

TEST(PlotKeys, AltGTwiceBuildsTheNextGateOfTheSet) {
  GateSet t(999, 30);
  t.v.cursor_channel = 100;
  EXPECT_EQ(plot_key(t.d, t.v, 0x2200), Step::Continue);
  t.v.cursor_channel = 180;
  EXPECT_EQ(plot_key(t.d, t.v, 0x2200), Step::Continue);
  const RgateEntry& e = t.d.routing.rgate_table[30];
  EXPECT_EQ(e.lld, 100);
  EXPECT_EQ(e.uld, 180);
  EXPECT_EQ(e.gv, 3);
  EXPECT_EQ(e.xv, 4);
  EXPECT_EQ(e.yv, 5);
  EXPECT_EQ(e.dv, 30);
  EXPECT_EQ(t.d.routing.rgate_table[7].lld, 1);
}

TEST(PlotKeys, AltGOutsideAGateSetOrPastRgate149IsRefused) {
  for (auto [flag, dv] : {std::pair{0, 30}, {999, 150}}) {
    GateSet t(flag, dv);
    t.keys({0x3920});  // the key the message waits for
    t.graphics().set_graph_mode(kVgaMed);
    EXPECT_EQ(plot_key(t.d, t.v, 0x2200), Step::FullRedraw);
    EXPECT_NE(t.output().find("key was 2200\n"), std::string::npos);
    EXPECT_EQ(t.d.routing.rgate_table[7].lld, 0) << "nothing changed";
  }
}

TEST(PlotKeys, KeypadSelectionOfAnInteractiveDisplay) {
  const struct {
    int key;
    int32_t selection;
    bool text_screen;  // keypad 1 takes the exit path
  } cases[] = {{0x4C35, 5, false}, {0x1C0D, 12, false}, {0x5230, 10, false}, {0x532E, 11, false}, {0x4F31, 1, true}};
  for (const auto& c : cases) {
    DisplayDaq t("define x 1024\n");
    t.run();
    t.keys({c.key});
    EXPECT_EQ(run_plot(t, "x interactive"), 0);
    EXPECT_EQ(t.d.store.return1, c.selection) << std::hex << c.key;
    EXPECT_EQ(t.graphics().graphics_shown(), !c.text_screen) << std::hex << c.key;
  }
  // With NumLock off keypad 7 is Home, even in an interactive display.
  ViewMemory m = view_after("define x 1024\n", "x start 100 stop 200 interactive", {0x4700});
  EXPECT_EQ(m.start_channel, 0.0f);
}

TEST(PlotKeys, ClearSetsEveryChannelOfTheDisplayedArrayToZero) {
  DisplayDaq t("define x 1024 clear 7\ndefine y 10 clear 7\n");
  t.run();
  t.d.acq.run_time = 12.5;
  t.keys({0x2E43, key::Esc});  // C
  run_plot(t, "x");
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(t.array("x").data[i], 0) << i;
  EXPECT_EQ(t.array("y").data[0], 7);
  EXPECT_EQ(t.d.acq.run_time, 0.0);
}

// The run's time starts again from the clear: a later view reset takes the run's start from
// the clear, not from zero ticks (which would show the program's whole time as the run's).
TEST(PlotKeys, ClearDuringARunStartsItsTimeAgain) {
  DisplayDaq t("define x 1024\nloadint adc8\n");
  t.run();
  intstate(t.d, 1);
  t.d.platform.clock.advance(100);
  t.keys({0x2E43, 0x4700, key::Esc});  // C, then Home (a view reset)
  run_plot(t, "x");
  EXPECT_DOUBLE_EQ(t.d.acq.run_start, t.d.platform.clock.ticks());
  t.d.platform.clock.advance(3);
  intstate(t.d, 0);
  EXPECT_NEAR(t.d.acq.run_time, 3.0, 0.01);
}

TEST(PlotKeys, PresetPromptReadsOneLine) {
  DisplayDaq t("define x 1024\n");
  t.run();
  t.keys({0x1474});  // t
  t.d.platform.console.open_text("x\n25\n");
  t.d.interp.commands.find("plot")->second->fn(t.d);
  EXPECT_EQ(t.d.acq.analyze_preset, 25.0);
  EXPECT_NE(t.output().find("\nCurrent analyze preset time is 0 seconds.\n\nEnter new value. "), std::string::npos);
}

}  // namespace
}  // namespace daq::test
