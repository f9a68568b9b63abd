// Keys given ahead to the displays (DAQ_KEYS): a file or FIFO of keys as a terminal sends them.
#include "platform/key_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/keys.h"

namespace daq {
namespace {

namespace fs = std::filesystem;

std::vector<int> keys_of(KeyFile& f) {
  std::vector<int> keys;
  while (f.key_waiting()) keys.push_back(f.read_key());
  return keys;
}

TEST(KeyFile, BytesAndSequencesBecomeBiosKeys) {
  const struct {
    const char* text;
    std::vector<int> keys;
  } cases[] = {
      {"z\x1b", {0x2C7A, key::Esc}},
      {"\x1b[17~\x1b[H", {key::F(6), key::Home}},
      {"12\r\n3\n\r", {0x0231, 0x0332, key::Enter, 0x0433, key::Enter, key::Enter}},  // one Enter per line end
      {"\x1b[99~q", {0x1071}},  // a sequence that names no key is passed over
      {"\x1b[1", {key::Esc, 0x1A5B, 0x0231}},  // cut short at the end: the bytes as they are
  };
  for (const auto& c : cases) {
    KeyFile f;
    f.open_text(c.text);
    EXPECT_EQ(keys_of(f), c.keys) << c.text;
    EXPECT_TRUE(f.ended()) << c.text;
    EXPECT_EQ(f.read_key(), -1);
  }
}

TEST(KeyFile, AFileIsReadToItsEndAndAMissingOneIsNamed) {
  const fs::path dir = fs::temp_directory_path() / ("daq-keys-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "keys") << "ab";
  KeyFile f;
  std::string error;
  ASSERT_TRUE(f.open((dir / "keys").string(), error)) << error;
  EXPECT_FALSE(f.ended());
  EXPECT_EQ(keys_of(f), (std::vector<int>{0x1E61, 0x3062}));
  EXPECT_TRUE(f.ended());
  KeyFile missing;
  EXPECT_FALSE(missing.open((dir / "nope").string(), error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_TRUE(missing.ended());
  EXPECT_FALSE(missing.open(dir.string(), error));  // a folder is no key file
  fs::remove_all(dir);
}

TEST(KeyFile, AFifoWaitsForItsWriterAndEndsWhenTheLastWriterCloses) {
  const fs::path dir = fs::temp_directory_path() / ("daq-keys-fifo-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "keys").string();
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  KeyFile f;
  std::string error;
  ASSERT_TRUE(f.open(path, error)) << error;  // no writer yet: the open does not wait
  EXPECT_FALSE(f.key_waiting());
  EXPECT_FALSE(f.ended()) << "no writer yet is not the end";
  int w = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(w, 0);
  ASSERT_EQ(::write(w, "\x1b[1", 3), 3);  // a sequence in two pieces waits for its rest
  EXPECT_FALSE(f.key_waiting());
  ASSERT_EQ(::write(w, "5~", 2), 2);
  ASSERT_TRUE(f.key_waiting());
  EXPECT_EQ(f.read_key(), key::F(5));
  EXPECT_FALSE(f.ended());
  ::close(w);
  EXPECT_FALSE(f.key_waiting());
  EXPECT_TRUE(f.ended());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace daq
