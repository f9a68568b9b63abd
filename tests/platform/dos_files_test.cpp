// Files as the DOS PC left them: text read as its text mode read it, and names found ignoring
// case, folder by folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/dos_text.h"
#include "platform/host_paths.h"

namespace daq {
namespace {

TEST(DosText, LineEndsAndTheEndMark) {
  const std::pair<std::string, std::string> cases[] = {
      {"define a 10\r\n&type done\r\n", "define a 10\n&type done\n"},
      {"a\r\r\nb", "a\r\nb"},             // only the CR just before the LF goes
      {"a\rb\r", "a\rb\r"},               // a CR elsewhere stays
      {"q\r\n\x1a" "define junk 1\n", "q\n"},  // Ctrl-Z ends the text
      {"\x1a", ""},
      {"plain\n", "plain\n"},
  };
  for (const auto& [in, out] : cases) {
    std::string text = in;
    dos_text(text);
    EXPECT_EQ(text, out) << in;
    // The same text in pieces of every size, as a pipe may deliver it.
    for (size_t piece = 1; piece <= in.size(); ++piece) {
      DosTextStream stream;
      std::string got;
      for (size_t at = 0; at < in.size() && !stream.feed(in.data() + at, std::min(piece, in.size() - at), got);
           at += piece) {
      }
      stream.finish(got);
      EXPECT_EQ(got, out) << in << " in pieces of " << piece;
    }
  }
}

class HostPaths : public ::testing::Test {
 public:
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    char pattern[] = "/tmp/daq-paths-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(saved_);
    std::filesystem::remove_all(dir_);
  }
  static void touch(const std::string& path) { std::ofstream(path) << "x"; }

  std::filesystem::path saved_;
  std::string dir_;
};

TEST_F(HostPaths, EachPartIsFoundIgnoringCaseAndTheRestKeptAsGiven) {
  std::filesystem::create_directories("DATA/DSK0003");
  std::filesystem::create_directories("data2/dsk0001");
  touch("DATA/DSK0003/TAG0012.DAT");
  touch("SETUP.DAQ");
  touch("exact.daq");
  const std::pair<const char*, const char*> cases[] = {
      {"setup.daq", "SETUP.DAQ"},
      {"exact.daq", "exact.daq"},
      {"data/dsk0003/tag0012.dat", "DATA/DSK0003/TAG0012.DAT"},
      // A file to be made gets the system's own name inside the folder found.
      {"data/dsk0003/tag0013.dat", "DATA/DSK0003/tag0013.dat"},
      {"data/evt0003/ev.010", "DATA/evt0003/ev.010"},
      {"data2/dsk0001", "data2/dsk0001"},
      {"none/at/all", "none/at/all"},
      {"./data/../setup.daq", "./DATA/../SETUP.DAQ"},
  };
  for (const auto& [given, found] : cases) {
    HostPath p = find_host_path(given);
    EXPECT_TRUE(p.ok()) << given;
    EXPECT_EQ(p.path, found) << given;
  }
  HostPath absolute = find_host_path(dir_ + "/data/DSK0003/tag0012.dat");
  EXPECT_EQ(absolute.path, dir_ + "/DATA/DSK0003/TAG0012.DAT");
}

TEST_F(HostPaths, TwoNamesThatDifferOnlyInCaseAreNamedBoth) {
  std::filesystem::create_directories("data/Dsk0003");
  std::filesystem::create_directories("data/DSK0003");
  HostPath p = find_host_path("data/dsk0003/tag0001.dat");
  EXPECT_FALSE(p.ok());
  EXPECT_EQ(p.clash, "data/DSK0003 and data/Dsk0003");
  // The exact name, when there is one, is taken without a question.
  std::filesystem::create_directories("data/dsk0003");
  EXPECT_TRUE(find_host_path("data/dsk0003/tag0001.dat").ok());
}

}  // namespace
}  // namespace daq
