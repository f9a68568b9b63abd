/*
 * Drives the serial operations by typed script lines, with a FakeLine at the far end of the port.
 * Lines are attached before run, which reads the keyboard text given to TestDaq and returns the
 * console output. Sending is judged by what the line received, receiving by the text and kind in
 * the variable slots, and mistakes by their message. One test takes values straight from get_token
 * instead.
 */
#include <gtest/gtest.h>

#include "goni/serial_layer.h"
#include "goni_fixture.h"
#include "store/array_table.h"

namespace daq::test {
namespace {

// &putcomstring puts a space after each token, the last included, and ends with a carriage return.
// &catcomstring joins the tokens without spaces and ends with a line feed. Quotes are taken off.
TEST(SerialOps, SendingTokenLists) {
  struct Case {
    const char* input;
    int com;
    const char* sent;
  } cases[] = {
      {"&putcomstring 0 A B\n", 0, "A B \r"},
      {"&putcomstring 1 \"X-400$\" > 12\n", 1, "X-400$ > 12 \r"},
      {"&catcomstring 1 A B\n", 1, "AB\n"},
  };
  for (const Case& c : cases) {
    TestDaq t(c.input);
    FakeLine* line = attach(t.d, c.com, std::make_unique<FakeLine>());
    std::string out = t.run();
    EXPECT_EQ(line->received, c.sent) << c.input;
    EXPECT_EQ(out, "\nDAQ> ") << c.input;
  }
}

// &get2coms fills two neighbouring slots, so &19 fails on the second of them and the message names
// &20.
TEST(SerialOps, OperandErrors) {
  struct Case {
    const char* input;
    const char* message;
  } cases[] = {
      {"&putcomstring 2 hello\n", "\nERROR(Token): &putcomstring needs port 0 or 1\n"},
      {"&putcomstring\n", "\nERROR(Token): &putcomstring needs port\n"},
      {"&catcomstring one two\n", "\nERROR(Token): &catcomstring needs port\n"},
      {"&getcomstring x &1\n", "\nERROR(Token): &getcomstring x not numeric.\n"},
      {"&getcomstring 0 1\n", "\nERROR(Token): &getcomstring needs &n for destination\n"},
      {"&waitcomstring 0 &nosuch\n", "\nERROR(Token): &waitcomstring undefined variable nosuch."},
      {"&getcomstring 0 &25\n", "\nERROR(Token): &getcomstring 0 &25 variable out of range.\n"},
      {"&getcomstring 0 & |\n", "\nERROR(Token): &getcomstring 0 destination variable error.\n"},
      {"&get2coms 0 &19\n", "\nERROR(Token): &get2coms 0 &20 variable out of range.\n"},
      {"&hpserial one\n", "\nERROR(Token): &hpserial port not integer type.\n"},
  };
  for (const Case& c : cases) {
    // The added define line shows whether the reader recovers: a failed operation must not swallow
    // the line after it.
    TestDaq t(std::string(c.input) + "define after 10\n");
    FakeLine* line = attach(t.d, 0, std::make_unique<FakeLine>());
    std::string out = t.run();
    EXPECT_EQ(out.substr(0, out.find("\nDAQ> ")), c.message) << c.input;
    EXPECT_EQ(line->received, "") << c.input;
    // The next line is read as usual.
    EXPECT_GE(find_array(t.d.store, "after"), 0) << c.input;
  }
}

TEST(SerialOps, ReceivingIntoVariables) {
  // The first read keeps a to o and drops p, so &get2coms later finds qrst on COM1. A port written
  // as 1.0 is accepted as 1.
  TestDaq t("&getcomstring 0 &1 &waitcomstring 1.0 &answer\n&get2coms 7 &3\n");
  FakeLine* com1 = attach(t.d, 0, std::make_unique<FakeLine>("abcdefghijklmnopqrst\rone\r"));
  attach(t.d, 1, std::make_unique<FakeLine>("ok\rtwo\n"));
  // Slot 2 is given its name by hand so that &answer can be looked up.
  std::strcpy(t.d.vars.var_name[0][2], "answer");
  t.d.vars.var_kind[0][2] = T_INTEGER;
  std::string out = t.run();
  const ScriptVars& v = t.d.vars;
  EXPECT_STREQ(v.var_value[0][1], "abcdefghijklmno");  // 15 characters, the 16th dropped
  EXPECT_STREQ(v.var_value[0][2], "ok");
  EXPECT_EQ(v.var_kind[0][2], T_INTEGER);  // the kind is kept
  EXPECT_STREQ(v.var_value[0][3], "qrst");  // the rest of the long line, from COM1
  EXPECT_STREQ(v.var_value[0][4], "two");
  EXPECT_EQ(com1->received, "");
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

// With a floating destination the port is not read at all. The variable's own text is rewritten at
// the current precision, 1.23456789 becoming 1.235 at 4 digits, and 999 stays waiting on the line.
TEST(SerialOps, FloatingDestinationIsOnlyRewritten) {
  TestDaq t("&getcomstring 0 &1\n");
  attach(t.d, 0, std::make_unique<FakeLine>("999\r"));
  set_var(t.d.vars, 0, 1, "1.23456789", T_FLOATING);
  t.d.script.precision = 4;
  t.run();
  EXPECT_STREQ(t.d.vars.var_value[0][1], "1.235");
  EXPECT_EQ(com_ready(t.d, 0), 1);
}

TEST(SerialOps, ReadyValuesAndHpserial) {
  TestDaq t("&?com0 &?com1 &?com10 &?com11\n");
  attach(t.d, 0, std::make_unique<FakeLine>("x"));
  char buf[kTokenChars + 1];
  const char* expected[] = {"1", "0", "0", "0"};
  for (const char* e : expected) {
    EXPECT_EQ(get_token(t.d, buf), T_INTEGER);
    EXPECT_STREQ(buf, e);
  }
  TestDaq h("&hpserial 0\n");
  attach(h.d, 0, std::make_unique<FakeLine>("junk"));
  h.run();
  EXPECT_EQ(com_ready(h.d, 0), 0);
  EXPECT_EQ(h.d.goni.com[0].settings.baud, 9600);
}

}  // namespace
}  // namespace daq::test
