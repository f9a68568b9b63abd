// Pictures written through DAQ_SNAPSHOT: the program itself, headless (the pixels the display
// is known to draw, the numbering of the returns, the pattern and file errors), and the
// demonstration laboratory's pictures on the manual clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "acq/acq.h"
#include "platform/graphics.h"
#include "platform/png_file.h"
#include "support/test_daq.h"

namespace daq::test {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  fs::path dir;
  std::string out;
  ProgramRun() {
    static int n = 0;
    dir = fs::temp_directory_path() / ("daq-snap-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    fs::create_directories(dir);
  }
  ~ProgramRun() { fs::remove_all(dir); }
  // keys: the displays' keys given ahead (DAQ_KEYS), when not empty.
  void run(const std::string& input, const std::string& snapshot, const std::string& lab = "",
           const std::string& keys = "") {
    std::ofstream(dir / "input") << input;
    std::string lab_var = lab.empty() ? "" : " DAQ_LAB='" + lab + "'";
    if (!keys.empty()) {
      std::ofstream(dir / "keys") << keys;
      lab_var += " DAQ_KEYS=keys";
    }
    std::string cmd = "cd '" + dir.string() + "' && env DAQ_DISPLAY=none" + lab_var + " HOME='" + dir.string() +
                      "' DAQ_ROOT='" + dir.string() + "' DAQ_SNAPSHOT='" + snapshot + "' '" DAQ_BINARY
                      "' <input >stdout 2>stderr";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::stringstream s;
    s << std::ifstream(dir / "stdout").rdbuf();
    out = s.str();
  }
  std::string stderr_text() {
    std::stringstream s;
    s << std::ifstream(dir / "stderr").rdbuf();
    return s.str();
  }
};

struct Picture {
  std::vector<uint8_t> rgb;
  int width = 0, height = 0;
  bool load(const fs::path& path) {
    std::string error;
    return read_png_rgb(path.string(), rgb, width, height, error);
  }
  bool is(int x, int y, int colour) const {
    const uint8_t* p = &rgb[(y * width + x) * 3];
    return p[0] == kEgaPalette[colour][0] && p[1] == kEgaPalette[colour][1] && p[2] == kEgaPalette[colour][2];
  }
};

TEST(Snapshot, ExecWritesThePictureTheDisplayDrew) {
  ProgramRun r;
  r.run("define spec 1024\n&poke spec 100 40\nplot spec exec\n", "shot-%03d.png");
  Picture p;
  ASSERT_TRUE(p.load(r.dir / "shot-000.png"));
  EXPECT_EQ(p.width, 640);
  EXPECT_EQ(p.height, 350);
  EXPECT_TRUE(p.is(0, 200, colour::kLightCyan));
  EXPECT_TRUE(p.is(300, 40, colour::kLightCyan));
  // Full scale 63 from the largest count, 40 counts in channel 100.
  const int x = static_cast<int>(100 * (639.0f / 1023));
  EXPECT_TRUE(p.is(x, static_cast<int>(349.0 - static_cast<float>(40 * (309.0f / 63)) - 1.0), colour::kWhite));
  EXPECT_TRUE(p.is(x + 2, 348, colour::kWhite));  // an empty channel's dot on the base line
  EXPECT_FALSE(fs::exists(r.dir / "shot-001.png"));
  EXPECT_EQ(r.stderr_text(), "") << "headless asked for says nothing";
}

TEST(Snapshot, EveryReturnIsNumberedAndFailuresBeforeGraphicsWriteNone) {
  ProgramRun r;
  r.run("define spec 1024\nlearn go\nplot spec exec\nplot nope\nplot spec loop 2\nplot spec end\nplot spec end\n#\ngo\n",
        "p%d.png");
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(fs::exists(r.dir / ("p" + std::to_string(i) + ".png"))) << i;
  EXPECT_FALSE(fs::exists(r.dir / "p4.png"));
  Picture p;
  ASSERT_TRUE(p.load(r.dir / "p3.png"));  // after an earlier end: the page as the framebuffer holds it
  EXPECT_TRUE(p.is(0, 200, colour::kLightCyan));
}

TEST(Snapshot, NumberingGoesOnFromTheHighestPictureInTheFolder) {
  const struct {
    const char* pattern;
    std::vector<const char*> there;  // pictures of an earlier session, and other files
    std::vector<const char*> written;
  } cases[] = {
      {"shot-%03d.png", {"shot-002.png", "shot-007.png", "shot-9.png", "shot-0010.png", "other-011.png", "shot-x.png"},
       {"shot-008.png", "shot-009.png"}},
      {"pics/p%x.png", {"pics/pa.png", "pics/p3.png"}, {"pics/pb.png", "pics/pc.png"}},
      {"100%%-%d.png", {"100%-4.png"}, {"100%-5.png", "100%-6.png"}},
      {"shot-%d.png", {}, {"shot-0.png", "shot-1.png"}},
  };
  for (const auto& c : cases) {
    ProgramRun r;
    fs::create_directories(r.dir / "pics");
    for (const char* name : c.there) std::ofstream(r.dir / name) << "earlier";
    r.run("define spec 1024\nlearn go\nplot spec exec\nplot spec exec\n#\ngo\n", c.pattern);
    for (const char* name : c.written) EXPECT_TRUE(fs::exists(r.dir / name)) << c.pattern << " " << name << r.out;
    for (const char* name : c.there) EXPECT_EQ(fs::file_size(r.dir / name), 7u) << name << " was replaced";
    EXPECT_EQ(r.out.find("not written"), std::string::npos) << c.pattern << r.out;
  }
}

TEST(Snapshot, APatternWithoutOneIntegerConversionIsRefusedOnceAndTheDisplayGoesOn) {
  for (const char* pattern : {"shot.png", "shot-%s.png", "a%d-%d.png", "shot-%ld.png"}) {
    ProgramRun r;
    r.run("define spec 1024\nlearn go\nplot spec exec\nplot spec exec\n#\ngo\n", pattern);
    const std::string message = "needs exactly one integer conversion";
    const size_t at = r.out.find(message);
    EXPECT_NE(at, std::string::npos) << pattern;
    EXPECT_EQ(r.out.find(message, at + 1), std::string::npos) << pattern;
    EXPECT_EQ(std::distance(fs::directory_iterator(r.dir), fs::directory_iterator()), 3) << "input, stdout, stderr";
  }
}

TEST(Snapshot, AFileThatCannotBeWrittenIsReportedAndTheDisplayGoesOn) {
  ProgramRun r;
  r.run("define spec 1024\nlearn go\nplot spec exec\n&type still here\n#\ngo\n", "missing/shot-%d.png");
  EXPECT_NE(r.out.find("ERROR(plot): Picture missing/shot-0.png not written"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("still here"), std::string::npos);
}

// The demonstration laboratory's coincidences as a contour and, after F6, as a projection,
// and a peak fit of its first line: the pictures the README shows, checked at chosen pixels.
// They are made in-process, on the manual clock: the seconds of the run pass as fast as the
// laboratory can be simulated, not in real time. (The keys of a display are given ahead.)
struct DemoRun {
  fs::path dir, saved = fs::current_path();
  TestDaq t;
  DemoRun() {
    static int n = 0;
    dir = fs::temp_directory_path() / ("daq-demo-snap-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    fs::create_directories(dir);
    fs::current_path(dir);
    setenv("DAQ_SNAPSHOT", "shot-%d.png", 1);
    std::string error;
    std::stringstream lab;
    lab << std::ifstream(std::string(DAQ_SHIPPED_DIR) + "/lab/demo.toml").rdbuf();
    EXPECT_TRUE(acq_use_lab_text(t.d, lab.str(), error)) << error;
  }
  ~DemoRun() {
    unsetenv("DAQ_SNAPSHOT");
    fs::current_path(saved);
    fs::remove_all(dir);
  }
  std::string run(const std::string& input, const std::string& keys = "") {
    if (!keys.empty()) t.d.platform.console.open_key_text(keys);
    return t.run(input);
  }
};

Picture coincidences(const std::string& show, const std::string& keys = "") {
  DemoRun r;
  fs::copy_file(std::string(DAQ_SHIPPED_DIR) + "/lab/coinc.daq", r.dir / "coinc.daq");
  const std::string out = r.run("coinc\na\n&delay 1500\ns\n" + show, keys);
  Picture p;
  EXPECT_TRUE(p.load(r.dir / "shot-0.png")) << out;
  return p;
}

TEST(Snapshot, TheDemoLaboratorysCoincidencesAsAContourAndAProjection) {
  Picture contour = coincidences("plot xy exec\n");
  ASSERT_EQ(contour.height, 350);
  // The frame around the map, the legend's top (WHITE) and bottom (BLACK) bars, and cells
  // painted around the group's centre (ADC 0 at 1200, ADC 1 at 3100: cell 18, 48).
  EXPECT_TRUE(contour.is(124, 200, colour::kLightCyan));
  EXPECT_TRUE(contour.is(55, 97, colour::kWhite));
  EXPECT_TRUE(contour.is(55, 322, colour::kBlack));
  int painted = 0;
  for (int y = 100; y < 150; ++y)
    for (int x = 210; x < 270; ++x) painted += !contour.is(x, y, colour::kBlack);
  EXPECT_GT(painted, 50);

  Picture projection = coincidences("plot xy loop 2\n", "\033[17~");
  ASSERT_EQ(projection.height, 350);
  // Its axis line in front, rows of white and grey lines above it.
  EXPECT_TRUE(projection.is(32, 320, colour::kLightGreen));
  EXPECT_TRUE(projection.is(221, 130, colour::kLightGreen));
  int lines = 0;
  for (int y = 60; y < 320; ++y)
    for (int x = 40; x < 600; ++x) lines += projection.is(x, y, colour::kWhite) || projection.is(x, y, colour::kLightGray);
  EXPECT_GT(lines, 2000);
}

TEST(Snapshot, APeakFitPictureOnLeavingThePeakFitScreen) {
  DemoRun r;
  const std::string out =
      r.run("define det0 4096\nvector 0 det0\nloadint adc8\na\n&delay 1500\ns\nplot det0 start 760 stop 880\n", "m");
  Picture fit;
  ASSERT_TRUE(fit.load(r.dir / "shot-0.png")) << out;
  EXPECT_EQ(fit.height, 480);
  EXPECT_TRUE(fit.is(639, 300, colour::kLightCyan));  // the frame of the 480-line page
  EXPECT_TRUE(fit.is(320, 40, colour::kLightCyan));
  int gaussian = 0, crosses = 0;
  for (int y = 41; y < 479; ++y)
    for (int x = 1; x < 639; ++x) {
      gaussian += fit.is(x, y, colour::kWhite);
      crosses += fit.is(x, y, colour::kLightGreen);
    }
  EXPECT_GT(gaussian, 300) << "the Gaussian of the line";
  EXPECT_GT(crosses, 300) << "the net counts";
  Picture back;
  ASSERT_TRUE(back.load(r.dir / "shot-1.png"));  // the display's own exit afterwards
  EXPECT_EQ(back.height, 350);
}

}  // namespace
}  // namespace daq::test
