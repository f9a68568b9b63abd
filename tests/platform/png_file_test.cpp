// PNG pictures of the framebuffer: exact colours, no file replaced, failures told.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics.h"
#include "platform/png_file.h"

namespace daq {
namespace {

namespace fs = std::filesystem;

class PngFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/daq-png-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  static std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The names in the folder: a failed or finished write leaves no temporary file behind.
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (const auto& e : fs::directory_iterator(dir)) n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
  }

  std::string dir;
};

std::vector<uint8_t> every_colour(int width, int height) {
  std::vector<uint8_t> p(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p[y * width + x] = static_cast<uint8_t>((x / 3 + y * 5) % 16);
  return p;
}

TEST_F(PngFileTest, RoundTripKeepsSizeAndPaletteColours) {
  for (int height : {Graphics::kMedHeight, Graphics::kHiHeight}) {
    const std::string path = dir + "/page-" + std::to_string(height) + ".png";
    const std::vector<uint8_t> pixels = every_colour(640, height);
    std::string error;
    ASSERT_TRUE(write_png(path, pixels.data(), 640, height, error)) << error;

    // An indexed picture, four bits a pixel: IHDR holds bit depth 4 and colour type 3.
    const std::string bytes = contents(path);
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(bytes.substr(12, 4), "IHDR");
    EXPECT_EQ(bytes[24], 4);
    EXPECT_EQ(bytes[25], 3);

    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(read_png_rgb(path, rgb, w, h, error)) << error;
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, height);
    ASSERT_EQ(rgb.size(), pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
      for (int k = 0; k < 3; ++k) ASSERT_EQ(rgb[i * 3 + k], kEgaPalette[pixels[i]][k]) << "pixel " << i;
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"page-350.png", "page-480.png"}));
}

TEST(EgaPalette, HasTheStandardValues) {
  const uint8_t expected[16][3] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                   {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                   {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                   {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
  for (int c = 0; c < 16; ++c)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(kEgaPalette[c][k], expected[c][k]) << c;
}

TEST_F(PngFileTest, AnExistingFileIsNeverReplaced) {
  const std::string path = dir + "/shot-000.png";
  std::ofstream(path) << "keep me";
  const std::vector<uint8_t> pixels = every_colour(640, 350);
  std::string error;
  EXPECT_FALSE(write_png(path, pixels.data(), 640, 350, error));
  EXPECT_NE(error.find("file exists"), std::string::npos) << error;
  EXPECT_EQ(contents(path), "keep me");

  // Nor through a link whose target is missing: the name is taken.
  const std::string dangling = dir + "/dangling.png";
  fs::create_symlink(dir + "/nowhere.png", dangling);
  error.clear();
  EXPECT_FALSE(write_png(dangling, pixels.data(), 640, 350, error));
  EXPECT_NE(error.find("file exists"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(dir + "/nowhere.png"));
  EXPECT_EQ(names(), (std::vector<std::string>{"dangling.png", "shot-000.png"}));
}

TEST_F(PngFileTest, FilesThatCannotBeWrittenGiveTheReason) {
  const std::vector<uint8_t> pixels = every_colour(640, 350);
  struct Case {
    std::string path, reason;
  };
  for (const Case& c : {Case{dir + "/missing/shot.png", "No such file or directory"},
                        Case{"/dev/full", "No space left on device"},
                        Case{dir + "/a-file/shot.png", "Not a directory"}}) {
    if (c.reason == "Not a directory") std::ofstream(dir + "/a-file") << "x";
    std::string error;
    EXPECT_FALSE(write_png(c.path, pixels.data(), 640, 350, error)) << c.path;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
  }
  if (geteuid() != 0) {  // a folder without write permission (root writes anyway)
    fs::create_directory(dir + "/locked");
    chmod((dir + "/locked").c_str(), 0555);
    std::string error;
    EXPECT_FALSE(write_png(dir + "/locked/shot.png", pixels.data(), 640, 350, error));
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  }
  std::string error;
  std::vector<uint8_t> bad = pixels;
  bad[1000] = 16;
  EXPECT_FALSE(write_png(dir + "/bad.png", bad.data(), 640, 350, error));
  EXPECT_NE(error.find("16"), std::string::npos) << error;
  EXPECT_FALSE(write_png(dir + "/none.png", pixels.data(), 0, 350, error));
  EXPECT_FALSE(fs::exists(dir + "/bad.png"));
}

// A FIFO is written as it is: to its reader, or not at all when none is there, and a reader
// that leaves early fails the write without ending the program.
TEST_F(PngFileTest, AFifoIsWrittenDirectly) {
  const std::string fifo = dir + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<uint8_t> pixels = every_colour(640, 350);
  std::string error;
  EXPECT_FALSE(write_png(fifo, pixels.data(), 640, 350, error));
  EXPECT_NE(error.find("no program reads"), std::string::npos) << error;

  // The reader's end, held open by a writer of the test's own until the picture is written,
  // so that the reader sees no end before it.
  int holder = -1;
  auto open_reader = [&] {
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    fcntl(fd, F_SETFL, 0);
    holder = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    return fd;
  };
  int fd = open_reader();
  std::string received;
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) received.append(buf, static_cast<size_t>(n));
    close(fd);
  });
  const bool written = write_png(fifo, pixels.data(), 640, 350, error);
  close(holder);
  reader.join();
  ASSERT_TRUE(written) << error;
  EXPECT_EQ(received.substr(1, 3), "PNG");
  EXPECT_FALSE(fs::exists(fifo + ".png"));

  // Noise does not compress: more than a pipe holds, so the writer meets the closed end.
  std::vector<uint8_t> noise(640 * 480);
  std::mt19937 rng(3);
  for (auto& p : noise) p = static_cast<uint8_t>(rng() % 16);
  fd = open_reader();
  std::thread leaver([&] {
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 5000);
    char c;
    (void)read(fd, &c, 1);
    close(fd);
  });
  EXPECT_FALSE(write_png(fifo, noise.data(), 640, 480, error));
  close(holder);
  leaver.join();
  EXPECT_NE(error.find("Broken pipe"), std::string::npos) << error;
}

TEST_F(PngFileTest, ReadingSomethingElseFails) {
  const std::string path = dir + "/not.png";
  std::ofstream(path) << "not a picture at all";
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  std::string error;
  EXPECT_FALSE(read_png_rgb(path, rgb, w, h, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(read_png_rgb(dir + "/absent.png", rgb, w, h, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace daq
