#pragma once
// The FIFO of the event card: event words with their tag words, in arrival order. The port bus
// reads it directly (platform/port_bus.h), so it depends on nothing else.
//
// A ring of word-and-tag slots whose size is a power of two larger than the depth, indexed by
// free-running head and tail counters: the slot at the tail always holds an empty word and an
// all-ones tag, so reading the head answers the empty FIFO as the card does without a test.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace daq {

class EventFifo {
 public:
  static constexpr uint16_t kEmptyWord = 0xFFFF;
  static constexpr uint16_t kEmptyTag = 0xFFFF;

  // Empties the FIFO and sets its depth (at least 1).
  void configure(size_t depth) {
    depth_ = depth ? depth : 1;
    const size_t slots = std::bit_ceil(depth_ + 1);
    slots_ = std::make_unique<Slot[]>(slots);
    mask_ = slots - 1;
    clear();
  }
  void clear() {
    head_ = tail_ = 0;
    slots_[0] = kEmptySlot;
  }

  // The event word and the tag word at the head, all ones in the tag and bit 15 in the word
  // when empty.
  uint16_t word() const { return slots_[head_ & mask_].word; }
  uint16_t tag() const { return slots_[head_ & mask_].tag; }
  // Completes the read of the head event (nothing when empty).
  void advance() { head_ += head_ != tail_; }

  // False when the FIFO is full.
  bool push(uint16_t word, uint16_t tag) {
    if (size() == depth_) return false;
    // An empty FIFO starts again at the first slot: one filled and drained in turns stays
    // within its first depth + 1 slots, however often it wraps.
    if (empty()) head_ = tail_ = 0;
    slots_[tail_ & mask_] = {word, tag};
    ++tail_;
    slots_[tail_ & mask_] = kEmptySlot;
    return true;
  }

  // Appends count words with their tags in one go; the caller has made sure of the room.
  void push_block(const uint16_t* words, const uint16_t* tags, size_t count) {
    if (empty()) head_ = tail_ = 0;
    for (size_t i = 0; i < count; ++i) slots_[(tail_ + i) & mask_] = {words[i], tags[i]};
    tail_ += count;
    slots_[tail_ & mask_] = kEmptySlot;
  }

  size_t depth() const { return depth_; }
  size_t size() const { return tail_ - head_; }
  bool empty() const { return head_ == tail_; }

 private:
  struct Slot {
    uint16_t word;
    uint16_t tag;
  };
  static constexpr Slot kEmptySlot = {kEmptyWord, kEmptyTag};

  std::unique_ptr<Slot[]> slots_;
  size_t mask_ = 0;
  size_t depth_ = 0;
  size_t head_ = 0;  // counts reads completed; head_ & mask_ is the head slot
  size_t tail_ = 0;  // counts words accepted
};

}  // namespace daq
