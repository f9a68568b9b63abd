/*
 * Checks the serial line layer from the settings byte up to the controller handshake. Tests that
 * need a live line put a FakeLine or Responder behind a port index with attach, call the layer,
 * then look at the buffer, the bytes received or the settings kept in goni.com. Port indexes count
 * from 0, so index 1 appears as COM2 in messages. The initcomports tests attach nothing and feed
 * the operator's answer as keyboard text.
 */
#include "goni/serial_layer.h"

#include <gtest/gtest.h>

#include "goni_fixture.h"
#include "platform/serial_port.h"

namespace daq::test {
namespace {

// The fields sit at fixed bits: three for the baud rate at the top, then two for parity, one for
// stop bits and two for the data length. 0x46 is 010 00 1 10, hence 300 baud, no parity, 2 stop
// bits and 7 data bits.
TEST(LineSettings, BiosInitialisationBytes) {
  struct Case {
    uint8_t byte;
    int baud;
    char parity;
    int stop, data;
  } cases[] = {
      {0x46, 300, 'N', 2, 7},  // the goniometer controllers
      {0xFE, 9600, 'E', 2, 7},  // hpserial
      {0xA3, 2400, 'N', 1, 8},
      {0x0A, 110, 'O', 1, 7},
  };
  for (const Case& c : cases) {
    LineSettings s = decode_line_settings(c.byte);
    // Cast to int because a uint8_t would be streamed as a character.
    EXPECT_EQ(s.baud, c.baud) << int(c.byte);
    EXPECT_EQ(s.parity, c.parity) << int(c.byte);
    EXPECT_EQ(s.stop_bits, c.stop) << int(c.byte);
    EXPECT_EQ(s.data_bits, c.data) << int(c.byte);
  }
}

TEST(LineSettings, TermiosOfTheTwoLines) {
  struct termios t = {};
  // These flags start set, so the checks below prove that they are cleared and not merely left
  // off.
  t.c_lflag = ICANON | ECHO;
  t.c_cflag = CRTSCTS;
  set_line_termios(t, decode_line_settings(0x46));
  EXPECT_EQ(cfgetospeed(&t), B300);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
  EXPECT_EQ(t.c_cflag & (PARENB | CRTSCTS), 0u);
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
  // The same struct is used again, so leftovers of the 300 baud settings would show. PARENB
  // without PARODD means even parity.
  set_line_termios(t, decode_line_settings(0xFE));
  EXPECT_EQ(cfgetispeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & (PARENB | PARODD), static_cast<tcflag_t>(PARENB));
}

TEST(Getcomstring, LinesCutsAndTimeOut) {
  struct Case {
    // A std::string built with an explicit length, because a plain literal would end at the zero
    // byte that one case carries.
    std::string arriving;
    int max;
    const char* line;
    int result;
    const char* left;
  } cases[] = {
      {"abc\r", 80, "abc", 1, ""},
      {"abc\ndef", 80, "abc", 1, "def"},
      {"abcdef", 4, "abc", 1, "ef"},  // the fourth letter is read and dropped
      {"xy", 1, "", 1, "y"},          // max 1 reads one character and drops it
      {std::string("a\0b\r", 4), 80, "ab", 1, ""},  // zeros do not advance on a COM port
      {"", 80, "", 0, ""},            // silent port
      {"ab", 80, "ab", 0, ""},        // line never ends
  };
  for (const Case& c : cases) {
    TestDaq t;
    attach(t.d, 0, std::make_unique<FakeLine>(c.arriving));
    char buf[80];
    double start = t.d.platform.clock.seconds();
    EXPECT_EQ(getcomstring(t.d, 0, buf, c.max), c.result) << c.arriving;
    EXPECT_STREQ(buf, c.line) << c.arriving;
    if (c.result == 0) {
      EXPECT_GE(t.d.platform.clock.seconds() - start, kSerialIdleMs / 1000);
    }
    // A second read fetches what the first one left. Its result is ignored, since leftovers such
    // as "def" have no line end and run into the time-out.
    getcomstring(t.d, 0, buf, sizeof buf);
    EXPECT_STREQ(buf, c.left) << c.arriving;
  }
}

TEST(Getcomstring, PortsWithNothingOnThemGiveUpAtOnce) {
  TestDaq t;
  // Filled beforehand, so the empty string below shows that the reader terminates the buffer even
  // when it gives up.
  char buf[16] = "junk";
  EXPECT_EQ(getcomstring(t.d, 5, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(waitcomstring(t.d, 7, buf, sizeof buf), 0);
  EXPECT_EQ(putcomstring(t.d, 2, "hello"), 0);
  EXPECT_EQ(com_ready(t.d, 3), 0);
}

TEST(Get2coms, ReadsBothLinesSideBySide) {
  TestDaq t;
  attach(t.d, 0, std::make_unique<FakeLine>("one\rextra"));
  attach(t.d, 1, std::make_unique<FakeLine>("two\n"));
  char a[16], b[16];
  EXPECT_EQ(get2coms(t.d, a, b, sizeof a), 1);
  EXPECT_STREQ(a, "one");
  EXPECT_STREQ(b, "two");
  EXPECT_EQ(com_ready(t.d, 0), 0);  // what came after the line was read and dropped
}

TEST(Hpserial, SetsNineThousandSixHundredAndEmptiesTheReceiver) {
  TestDaq t;
  attach(t.d, 1, std::make_unique<FakeLine>("power-on junk\r\n"));
  EXPECT_EQ(com_ready(t.d, 1), 1);
  hpserial(t.d, 1);
  EXPECT_EQ(com_ready(t.d, 1), 0);
  EXPECT_EQ(t.d.goni.com[1].settings.baud, 9600);
  EXPECT_EQ(t.d.goni.com[1].settings.parity, 'E');
}

TEST(Initcom, HandshakeWithAndWithoutU) {
  {
    TestDaq t;
    // The U stands at index 3 counted from 0, and the reported length of 10 leaves out the
    // carriage return.
    Responder* c = attach(t.d, 0, std::make_unique<Responder>("power-on junk", '(', "V2 U ready\r"));
    t.d.goni.goni_debug[3] = 1;
    EXPECT_EQ(initcom(t.d, 0), 1);
    EXPECT_EQ(c->received, "(U21\r");
    EXPECT_EQ(t.d.goni.com[0].settings.baud, 300);
    std::fflush(t.d.console_out());
    std::string out = t.output();
    EXPECT_NE(out.find("\nand the response is =V2 U ready, of length =10"), std::string::npos) << out;
    EXPECT_NE(out.find("\nThe U is at position: 3, now output U61"), std::string::npos) << out;
  }
  {
    TestDaq t;
    Responder* c = attach(t.d, 1, std::make_unique<Responder>("", '(', "XYZ\r"));
    EXPECT_EQ(initcom(t.d, 1), 0);
    EXPECT_EQ(c->received, "(");
    std::fflush(t.d.console_out());
    EXPECT_EQ(t.output(),
              "\nThe character U was not found for COM2, Houston, we have a problem."
              "\nThe response was =XYZ, of length =3");
  }
}

TEST(Initcomports, DeclinedLeavesControllersAloneButSetsPorts) {
  TestDaq t("n\n");
  EXPECT_EQ(initcomports(t.d), 0);
  EXPECT_EQ(t.d.goni.goni_port1, 10);
  EXPECT_EQ(t.d.goni.goni_port2, 11);
  EXPECT_EQ(t.d.goni.goni_ports_set, 1);
  std::fflush(t.d.console_out());
  EXPECT_EQ(t.output(), "\nare you sure you want to initialise the COM ports? \n");
}

// goni_ports_set guards goni_port1 alone: the 0 put there survives, while goni_port2 is still
// written as 11.
TEST(Initcomports, PortOneIsSetOnlyOnTheFirstCall) {
  TestDaq t("n\n");
  t.d.goni.goni_ports_set = 1;
  t.d.goni.goni_port1 = 0;
  EXPECT_EQ(initcomports(t.d), 0);
  EXPECT_EQ(t.d.goni.goni_port1, 0);
  EXPECT_EQ(t.d.goni.goni_port2, 11);
}

TEST(Initcomports, AtTheConsoleEndNothingIsInitialised) {
  TestDaq t("");
  EXPECT_EQ(initcomports(t.d), 0);
}

}  // namespace
}  // namespace daq::test
