// The event card's FIFO against a plain queue, and the port bus's direct path to it.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <utility>
#include <vector>

#include "platform/event_card_fifo.h"
#include "platform/port_bus.h"

namespace daq {
namespace {

TEST(EventFifo, BehavesAsABoundedQueueThatReadsEmptyWhenDrained) {  // words pushed one by one or in blocks
  for (size_t depth : {1u, 2u, 3u, 7u, 64u, 1000u}) {
    EventFifo fifo;
    fifo.configure(depth);
    std::deque<std::pair<uint16_t, uint16_t>> model;
    std::mt19937 rng(static_cast<unsigned>(depth));
    for (int step = 0; step < 20000; ++step) {
      if (rng() % 7 == 0) {
        // A block of words that fits.
        const size_t n = rng() % (depth - model.size() + 1);
        std::vector<uint16_t> words(n + 1), tags(n + 1);
        for (size_t i = 0; i < n; ++i) {
          words[i] = rng() & 0x7FFF, tags[i] = rng() & 0x0FFF;
          model.emplace_back(words[i], tags[i]);
        }
        fifo.push_block(words.data(), tags.data(), n);
      } else if (rng() % 3 != 0) {
        uint16_t word = rng() & 0x7FFF, tag = rng() & 0x0FFF;
        bool accepted = fifo.push(word, tag);
        ASSERT_EQ(accepted, model.size() < depth) << depth;
        if (accepted) model.emplace_back(word, tag);
      } else {
        if (model.empty()) {
          ASSERT_EQ(fifo.word(), EventFifo::kEmptyWord);
          fifo.advance();  // advancing an empty FIFO changes nothing
        } else {
          ASSERT_EQ(fifo.word(), model.front().first);
          ASSERT_EQ(fifo.tag(), model.front().second);
          fifo.advance();
          model.pop_front();
        }
      }
      ASSERT_EQ(fifo.size(), model.size());
    }
  }
}

// A device that records what reaches it.
struct Recorder : PortDevice {
  std::vector<uint16_t> reads;
  uint8_t in8(uint16_t port) override { reads.push_back(port); return 0; }
  uint16_t in16(uint16_t port) override { reads.push_back(port); return 0x1234; }
  void out8(uint16_t, uint8_t) override {}
  void out16(uint16_t, uint16_t) override {}
};

TEST(PortBus, ReadsTheFifoDirectlyOnlyWhileTheCardAnswersItsPorts) {
  PortBus bus;
  EventFifo fifo;
  fifo.configure(4);
  fifo.push(0x1ABC, 7);
  Recorder card;
  bus.attach(0x300, 7, &card, &fifo);
  EXPECT_EQ(bus.in16(0x300), 0x1ABC);
  EXPECT_EQ(bus.in16(0x304), 7);
  EXPECT_TRUE(card.reads.empty());

  Recorder spy;  // a later claim over the advance port sees every access there
  bus.attach(0x302, 1, &spy);
  bus.in16(0x302);
  EXPECT_EQ(spy.reads, std::vector<uint16_t>{0x302});
  EXPECT_EQ(bus.in16(0x300), 0x1234);  // no direct path while the ports are shared
  bus.detach(&spy);
  EXPECT_EQ(bus.in16(0x300), 0x1ABC);
}

}  // namespace
}  // namespace daq
