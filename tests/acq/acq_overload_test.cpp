// A laboratory that sends more than the program takes: the poll stays short and what the
// FIFO could not take is counted as lost; sources that share the FIFO keep the order of
// their arrivals however the polls fall.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "acq/event_ports.h"
#include "tests/acq/acq_fixture.h"

namespace daq::test {
namespace {

std::string sources(int n, double rate, int fifo_depth) {
  std::string lab = "seed = 11\nfifo_depth = " + std::to_string(fifo_depth) + "\n";
  for (int i = 0; i < n; ++i)
    lab += "[[source]]\nadc = " + std::to_string(i) + "\nrate = " + std::to_string(rate) +
           "\nbackground = 0.2\npeaks = [ { centroid = " + std::to_string(300 + 500 * i) + ", width = 9 } ]\n";
  return lab;
}

std::vector<std::pair<uint16_t, uint16_t>> drain(SimLab& lab) {
  std::vector<std::pair<uint16_t, uint16_t>> words;
  EventCard& card = lab.card();
  while (!card.empty()) {
    words.emplace_back(card.in16(0x300), card.in16(0x304));
    card.in16(0x302);
  }
  return words;
}

// The words of several sources and a group, merged in blocks in one long advance, are the
// words and the order that advances too short to hold more than one packet give: with two
// sources (merged two at a time) and with more and a group (merged by their heads).
TEST(LabOverload, SourcesSharingTheFifoKeepTheirOrderHoweverThePollsFall) {
  const std::string labs[] = {
      sources(2, 4e5, 1 << 20),
      sources(3, 2e5, 1 << 20) +
          "[[group]]\nrate = 1e5\ntags = [1, 2, 3]\nmembers = [{background = 1}, {background = 1}]\n"
          "[[source]]\nadc = 6\nburst = 50\nbackground = 1\n",
  };
  for (const std::string& text : labs) {
    SCOPED_TRACE(text);
    LabSpec spec;
    std::string error;
    ASSERT_TRUE(read_lab_text(text, "lab", spec, error)) << error;
    Clock clock;
    clock.set_manual();
    SimLab whole(clock), stepped(clock);
    ASSERT_TRUE(whole.build(spec, error) && stepped.build(spec, error)) << error;
    whole.run_started();
    stepped.run_started();
    whole.advance(0, true, false);
    stepped.advance(0, true, false);
    whole.advance(0.02, true, false);
    for (int i = 1; i <= 40000; ++i) stepped.advance(i * 0.5e-6, true, false);
    auto a = drain(whole), b = drain(stepped);
    EXPECT_GT(a.size(), 10000u);
    EXPECT_EQ(whole.card().lost(), 0u);
    EXPECT_TRUE(a == b) << a.size() << " words against " << b.size();
    for (int adc = 0; adc < 8; ++adc) EXPECT_EQ(whole.sent(adc), stepped.sent(adc)) << adc;
  }
}

// Nobody drains the FIFO: it fills, and the rest of a second of six sources at the laboratory
// file's limit is counted as lost at once, as many as the sources sent.
TEST(LabOverload, AFullFifoCountsTheRestAsLostAtOnce) {
  LabSpec spec;
  std::string error;
  ASSERT_TRUE(read_lab_text(sources(6, 5e7, 4096), "lab", spec, error)) << error;
  Clock clock;
  clock.set_manual();
  SimLab lab(clock);
  ASSERT_TRUE(lab.build(spec, error)) << error;
  lab.run_started();
  lab.advance(0, true, false);
  lab.advance(1.0, true, false);
  EXPECT_EQ(lab.card().size(), 4096u);
  EXPECT_EQ(lab.sent_total(), 4096u);
  const double arrived = static_cast<double>(lab.sent_total() + lab.card().lost());
  EXPECT_NEAR(arrived, 3e8, 6 * std::sqrt(3e8));
  // Later arrivals come after the time of the advance that lost the others.
  drain(lab);
  lab.advance(1.0 + 1e-6, true, false);
  EXPECT_NEAR(static_cast<double>(lab.sent_total()) - 4096, 300, 6 * std::sqrt(300.0));
}

void draining_handler(Daq& d) {
  while (read_event(d)) {
  }
  end_of_interrupt(d);
}

// With the handler served, a poll that would have to take a second of six sources at the
// limit takes what it can in its few milliseconds; the rest is lost, not waited for.
TEST(LabOverload, APollOfAnOverloadedLabTakesWhatItCanAndLosesTheRest) {
  LabDaq t(sources(6, 5e7, 4096));
  install_handler(t.d, draining_handler, "drains\n");
  t.d.acq.handler_installed = true;
  intstate(t.d, 1);
  t.d.platform.clock.advance(1.0);
  t.d.platform.poll_now();
  const uint64_t sent = t.lab().sent_total(), lost = t.lab().lost_pending();
  EXPECT_GT(lost, 0u);
  EXPECT_LT(sent, 100000000u);
  EXPECT_NEAR(static_cast<double>(sent + lost), 3e8, 6 * std::sqrt(3e8));
  intstate(t.d, 0);
}

}  // namespace
}  // namespace daq::test
