// Terminal bytes and escape sequences as BIOS key codes.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/keys.h"
#include "support/test_daq.h"

namespace daq {
namespace {

struct EscapeCase {
  const char* seq;
  int code;
};

class Escapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escapes, MapToWholeKeyCodes) {
  const auto* p = reinterpret_cast<const unsigned char*>(GetParam().seq);
  size_t used = 0;
  EXPECT_EQ(bios_key_for_escape(p, std::strlen(GetParam().seq), used), GetParam().code) << GetParam().seq + 1;
  EXPECT_EQ(used, std::strlen(GetParam().seq));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Escapes,
    ::testing::Values(EscapeCase{"\x1b[A", key::Up}, EscapeCase{"\x1b[B", key::Down},
                      EscapeCase{"\x1b[C", key::Right}, EscapeCase{"\x1b[D", key::Left},
                      EscapeCase{"\x1b[H", key::Home}, EscapeCase{"\x1b[F", key::End},
                      EscapeCase{"\x1b[1~", key::Home}, EscapeCase{"\x1b[4~", key::End},
                      EscapeCase{"\x1b[5~", key::PageUp}, EscapeCase{"\x1b[6~", key::PageDown},
                      EscapeCase{"\x1bOP", 0x3B00}, EscapeCase{"\x1bOS", 0x3E00},
                      EscapeCase{"\x1b[15~", 0x3F00}, EscapeCase{"\x1b[21~", 0x4400},
                      EscapeCase{"\x1b[1;5P", 0x5E00}, EscapeCase{"\x1b[15;5~", 0x6200},
                      EscapeCase{"\x1b[21;5~", 0x6700}, EscapeCase{"\x1b[11~", 0x3B00}));

TEST(Keys, PlainBytesCarryTheirScanCodes) {
  EXPECT_EQ(bios_key_for_byte('\r'), key::Enter);
  EXPECT_EQ(bios_key_for_byte('\n'), key::Enter);
  EXPECT_EQ(bios_key_for_byte(27), key::Esc);
  EXPECT_EQ(bios_key_for_byte(127), key::Backspace);
  EXPECT_EQ(bios_key_for_byte('a'), 0x1E61);
  EXPECT_EQ(bios_key_for_byte('A'), 0x1E41);
  EXPECT_EQ(bios_key_for_byte('1'), 0x0231);
  EXPECT_EQ(bios_key_for_byte('0'), 0x0B30);
  EXPECT_EQ(bios_key_for_byte('+'), 0x0D2B);  // Shift-= on the main keyboard
  EXPECT_EQ(bios_key_for_byte(' '), 0x3920);
  EXPECT_EQ(bios_key_for_byte(3), 0x2E03);  // Ctrl-C
}

TEST(Keys, IncompleteAndUnknownSequences) {
  size_t used = 0;
  const unsigned char partial[] = {27, '[', '1'};
  EXPECT_EQ(bios_key_for_escape(partial, 3, used), 0);
  const unsigned char alone[] = {27, 'x'};
  EXPECT_EQ(bios_key_for_escape(alone, 2, used), key::Esc);
  EXPECT_EQ(used, 1u);
}

TEST(Keys, PipedBytesAndWindowKeysShareTheKeyService) {
  test::TestDaq t("ab");
  Console& c = t.d.platform.console;
  c.push_key(key::F(5));
  EXPECT_TRUE(c.key_waiting());
  EXPECT_EQ(c.read_key(), key::F(5));
  EXPECT_EQ(c.read_key(), 0x1E61);
  EXPECT_EQ(c.read_key(), 0x3062);
  EXPECT_FALSE(c.key_waiting());
  EXPECT_EQ(c.read_key(), -1);
}

}  // namespace
}  // namespace daq
