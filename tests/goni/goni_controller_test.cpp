/*
 * Drives the simulated goniometer controller one byte at a time, without a serial line or the rest
 * of the program. Time is a plain number that the tests own: ask() feeds a command, then advances
 * the time until the answer is complete, and the same variable is passed on, so waiting for
 * answers also lets a move progress. A second group builds controllers from laboratory options and
 * checks the refusals.
 */
#include "goni/goni_controller.h"

#include <gtest/gtest.h>

namespace daq {
namespace {

// Sends a command at time now and collects the answer, reading until its carriage return.
std::string ask(SerialPeer& c, const std::string& text, double& now) {
  for (char ch : text) c.receive(static_cast<uint8_t>(ch), now);
  std::string answer;
  // At a millisecond a turn this gives up after 100 simulated seconds, so a controller that stays
  // silent yields a failed comparison and not an endless loop.
  for (int turns = 0; turns < 100000; ++turns) {
    int ch = c.transmit(now);
    if (ch == '\r') return answer;
    if (ch >= 0) answer.push_back(static_cast<char>(ch));
    now += 0.001;
  }
  return answer + "(no end)";
}

TEST(GoniometerController, StatusCountsDownForLongerMovesThenZero) {
  ControllerOptions o;
  o.steps_per_second = 1000;
  GoniometerController c(o);
  double now = 0;
  EXPECT_EQ(ask(c, "(", now), "U");
  EXPECT_EQ(ask(c, "K\r", now), "0");
  // The move is fed in directly because it has no answer to wait for.
  c.receive('X', now);
  for (char ch : std::string("-4000$\r")) c.receive(static_cast<uint8_t>(ch), now);
  // This is the highest status accepted while moving. Each answer then becomes the ceiling for the
  // next, so the count may stand still but not rise.
  int last = 16;
  int polls = 0;
  for (;;) {
    int s = std::stoi(ask(c, "K\r", now));
    if (s == 0) break;
    EXPECT_GE(s, 1);
    EXPECT_LE(s, last);  // counting down
    last = s;
    ++polls;
    now += 0.5;
  }
  EXPECT_GE(now, 4.0);  // 4000 steps at 1000 a second
  // Eight half-second polls fill the 4 seconds of the move. One fewer is allowed, as the answers
  // take time too.
  EXPECT_GE(polls, 7);
  EXPECT_EQ(c.commands().back(), "K");
}

TEST(GoniometerController, LabOptions) {
  SerialInstrumentSpec s;
  s.kind = "goniometer";
  s.where = "lab.toml:3";
  // The fault code is given for two answers, after which the status is an ordinary 0.
  s.numbers = {{"fault", 32}, {"fault_answers", 2}};
  std::string error;
  auto c = make_serial_instrument(s, error);
  ASSERT_TRUE(c) << error;
  double now = 0;
  for (char ch : std::string("Y10$\r")) c->receive(static_cast<uint8_t>(ch), now);
  EXPECT_EQ(ask(*c, "K\r", now), "32");
  EXPECT_EQ(ask(*c, "K\r", now), "32");
  EXPECT_EQ(ask(*c, "K\r", now), "0");

  s.numbers = {{"silent", 1}};
  c = make_serial_instrument(s, error);
  ASSERT_TRUE(c);
  c->receive('(', 0);
  EXPECT_EQ(c->transmit(10), -1);

  s.numbers = {{"speed", 3}};
  EXPECT_FALSE(make_serial_instrument(s, error));
  EXPECT_EQ(error, "lab.toml:3: goniometer option 'speed' is unknown or out of range");
  s.kind = "voltmeter";
  s.numbers.clear();
  EXPECT_FALSE(make_serial_instrument(s, error));
  EXPECT_EQ(error, "lab.toml:3: unknown serial instrument 'voltmeter'");
}

}  // namespace
}  // namespace daq
