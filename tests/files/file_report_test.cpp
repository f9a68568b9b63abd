// The report behind daqfile: sound files described, damaged ones named by record and reason.
#include "files/file_report.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "files/files_fixture.h"
#include "files/rump_format.h"

namespace daq::test {
namespace {

// Checks the report on spectrum files, which takes the bytes of a whole file and returns its kind,
// descriptive lines, channels and a damage text that is empty for a sound file. The inputs are
// golden files kept beside this source, short texts, and golden files damaged on purpose.
const std::string kGolden = std::filesystem::path(__FILE__).parent_path() / "golden";

TEST(FileReport, SoundFilesAreDescribed) {
  SpectrumFile rump = inspect_spectrum_file(FilesTest::read_file(kGolden + "/rump_1025.rbs"));
  EXPECT_EQ(rump.kind, "RUMP");
  EXPECT_EQ(rump.damage, "");
  EXPECT_EQ(rump.channels.size(), 1025u);
  EXPECT_NE(std::find(rump.lines.begin(), rump.lines.end(), "encoding: mode 2, 1025 channels"), rump.lines.end());
  SpectrumFile cdf = inspect_spectrum_file(FilesTest::read_file(kGolden + "/plain_300.cdf"));
  EXPECT_EQ(cdf.kind, "compressed");
  EXPECT_EQ(cdf.channels[100], 41000);
  EXPECT_EQ(cdf.lines[1], "channels 0 to 299, disk 2, tag 7, time 221320, date 1231114");
  SpectrumFile text = inspect_spectrum_file(" 1 2 0 2 3 4\n000000070000000800000009");
  EXPECT_EQ(text.kind, "text");
  EXPECT_EQ(text.channels, (std::vector<uint16_t>{7, 8, 9}));
}

// Every case breaks one thing. Length word 1028 is one above the limit. The golden file has its
// data header at byte 332 and its only data record at 352, so a cut at 352 leaves a header without
// channels and a cut at 332 not even that. The text case announces channels 0 to 5 but holds two
// values.
TEST(FileReport, DamageNamesTheRecordAndTheReason) {
  std::string good = FilesTest::read_file(kGolden + "/rump_1024.rbs");
  std::string bad_sum = good;
  bad_sum[100] ^= 1;  // inside record 2 (the second label)
  std::string bad_length = good;
  put_be32(reinterpret_cast<uint8_t*>(&bad_length[20]), 1028);
  struct Case {
    std::string bytes;
    const char* damage;
  } cases[] = {
      {bad_sum, "record 2 at byte 64: checksum does not match"},
      {bad_length, "record 1 at byte 20: record length out of range (3 to 1027 words) (length word 1028)"},
      {good.substr(0, good.size() - 1), "record 11 at byte 352: file ends inside the record"},
      {good + "xy", "record 12 at byte 1692: file ends inside the record"},
      {good.substr(0, 352), "0 of 1024 channels present"},
      {good.substr(0, 332), "no data header"},
      {" 1 2 0 5 3 4\n0000000100000002", "fewer values than the header announces"},
  };
  for (const Case& c : cases) EXPECT_EQ(inspect_spectrum_file(c.bytes).damage, c.damage);
}

}  // namespace
}  // namespace daq::test
