// The video device without a window: the choice of presenter, and what it does with a
// presenter's keys, closes, pictures and presents at poll points.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/png_file.h"
#include "support/test_daq.h"

namespace daq {
namespace {

// Sets (or unsets) an environment variable for the life of a test.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvVar() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string stderr_of_init_graph(Video& v, int calls = 1) {
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < calls; ++i) v.init_graph();
  return ::testing::internal::GetCapturedStderr();
}

TEST(Video, HeadlessChoices) {
  struct Case {
    const char* display_var;
    const char* x_display;
    bool forced;
    const char* said;
  } cases[] = {
      {nullptr, ":99", true, ""},
      {"none", ":99", false, ""},
      {nullptr, nullptr, false, "daq: no display window (DISPLAY is not set); the display draws headless\n"},
      {"window", nullptr, false, "daq: no display window (DISPLAY is not set); the display draws headless\n"},
      {"windows", ":99", false,
       "daq: no display window (DAQ_DISPLAY is \"windows\", neither window nor none); the display draws headless\n"},
  };
  EnvVar no_wayland("WAYLAND_DISPLAY", nullptr);
  for (const Case& c : cases) {
    EnvVar display_var("DAQ_DISPLAY", c.display_var);
    EnvVar x_display("DISPLAY", c.x_display);
    Platform p;
    Video& v = p.video;
    if (c.forced) v.force_headless();
    // Said once, at the first graphics start only.
    EXPECT_EQ(stderr_of_init_graph(v, 3), c.said) << (c.display_var ? c.display_var : "unset");
    EXPECT_TRUE(v.initialised());
    EXPECT_FALSE(v.has_window());
    EXPECT_TRUE(v.graphics.graphics_shown());
    EXPECT_EQ(v.graphics.mode(), kVgaMed);
  }
}

// A presenter that reports what the test queues and counts presents.
struct FakeWindow : Presenter {
  std::vector<int>* keys;
  bool* close;
  bool* snapshot;
  int* presents;
  void pump(Mouse&, PresenterInput& in) override {
    for (int k : *keys) in.keys[in.key_count++] = k;
    keys->clear();
    in.closed = *close;
    in.snapshot = *snapshot;
    *close = *snapshot = false;
  }
  void present(const Graphics&, const TextMirror&) override { ++*presents; }
};

class VideoWithFakeWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    video().force_headless();
    video().init_graph();
    auto w = std::make_unique<FakeWindow>();
    w->keys = &keys_;
    w->close = &close_;
    w->snapshot = &snapshot_;
    w->presents = &presents_;
    video().attach_presenter(std::move(w));
  }
  Video& video() { return t_.d.platform.video; }
  Console& console() { return t_.d.platform.console; }
  // One poll a while after the last.
  void poll_after(double seconds) {
    t_.d.platform.clock.advance(seconds);
    t_.d.platform.poll_now();
  }

  test::TestDaq t_;
  std::vector<int> keys_;
  bool close_ = false, snapshot_ = false;
  int presents_ = 0;
};

TEST_F(VideoWithFakeWindow, KeysJoinTheConsoleOnlyWhileTheDisplayTakesThem) {
  keys_ = {0x1E61, key::F(3)};
  poll_after(0.01);
  EXPECT_FALSE(console().key_waiting());  // dropped, not kept for later
  video().set_taking_keys(true);
  poll_after(0.01);
  EXPECT_FALSE(console().key_waiting());
  keys_ = {key::Esc, key::KeypadPlus};
  poll_after(0.01);
  EXPECT_EQ(console().read_key(), key::Esc);
  EXPECT_EQ(console().read_key(), key::KeypadPlus);
}

TEST_F(VideoWithFakeWindow, PresentsAtMostSixtyTimesASecondAndOnlyWhatChanged) {
  poll_after(0.01);
  EXPECT_EQ(presents_, 1);
  poll_after(0.1);
  EXPECT_EQ(presents_, 1);  // nothing new
  // A pixel drawn at every poll point, polls every 5 ms for a second: 60 presents at most.
  for (int i = 0; i < 200; ++i) {
    video().graphics.put_pixel(i, 10, colour::kYellow);
    poll_after(0.005);
  }
  EXPECT_GE(presents_, 40);
  EXPECT_LE(presents_, 61);
  // Polls closer together than the pump interval do not even pump.
  keys_ = {0x1E61};
  video().set_taking_keys(true);
  poll_after(0.001);
  EXPECT_FALSE(console().key_waiting());
  poll_after(Video::kPumpEvery);
  EXPECT_TRUE(console().key_waiting());
  // The text screen shown in place of the graphics is a change; so is new text on it.
  int before = presents_;
  video().graphics.restore_crt_mode();
  poll_after(0.1);
  EXPECT_EQ(presents_, before + 1);
  video().text.write("t", 1);
  poll_after(0.1);
  EXPECT_EQ(presents_, before + 2);
}

TEST_F(VideoWithFakeWindow, CloseDuringTheDisplayIsItsExitOtherwiseTheWindowJustCloses) {
  video().set_taking_keys(true);
  close_ = true;
  poll_after(0.01);
  EXPECT_FALSE(video().has_window());
  EXPECT_TRUE(video().take_close_request());
  EXPECT_FALSE(video().take_close_request());  // once

  SetUp();
  video().set_taking_keys(false);
  close_ = true;
  poll_after(0.01);
  EXPECT_FALSE(video().has_window());
  EXPECT_FALSE(video().take_close_request());
}

TEST_F(VideoWithFakeWindow, PictureKeyWritesTheVisiblePageUnderAFreshName) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("daq-video-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::path was = fs::current_path();
  fs::current_path(dir);
  video().graphics.put_pixel(3, 4, colour::kLightRed);
  snapshot_ = true;
  poll_after(0.01);
  snapshot_ = true;
  poll_after(0.01);
  fs::current_path(was);

  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  ASSERT_EQ(names.size(), 2u);
  std::sort(names.begin(), names.end(), [](auto& a, auto& b) { return a.size() < b.size() || (a.size() == b.size() && a < b); });
  EXPECT_EQ(names[0].size(), std::string("daq-20240101-120000.png").size());
  // Within the same second the second picture does not replace the first.
  if (names[1].size() != names[0].size()) {
    EXPECT_EQ(names[1], names[0].substr(0, 19) + "-1.png");
  }
  const std::string out = t_.output();
  for (const std::string& n : names) EXPECT_NE(out.find("\nPicture written to " + n + "\n"), std::string::npos) << out;
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  std::string error;
  ASSERT_TRUE(read_png_rgb((dir / names[0]).string(), rgb, w, h, error)) << error;
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 350);
  EXPECT_EQ(rgb[(4 * 640 + 3) * 3], 255);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace daq
