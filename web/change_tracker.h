#pragma once
// The web view's change counter. For every array a client has read, the tracker keeps the
// counts as they were at its last look and, for each channel, the counter at which it was
// last seen to change; a page that holds the channels as of counter N then asks only for
// those changed since. The event path is not touched: changes are found by comparing, at the
// poll, when a client asks.
#include <cstdint>
#include <memory>
#include <vector>

#include "store/array_table.h"

namespace daq {

class ChangeTracker {
 public:
  // Brings the record of array index up to its channels now; returns the counter after.
  uint64_t look(int index, const ArrayDescriptor& a);
  // The channels of array index changed after counter since, as of its last look. full:
  // since is from before the array was followed (or from another run of the program), and
  // every channel is given.
  std::vector<int32_t> changed_since(int index, uint64_t since, bool& full) const;
  uint64_t counter() const { return counter_; }

 private:
  struct Followed {
    const uint16_t* data = nullptr;
    int32_t length = 0;
    uint64_t since = 0;              // the counter when following began
    std::vector<uint16_t> counts;    // at the last look
    std::vector<uint64_t> changed_at;
  };
  std::unique_ptr<Followed> followed_[kMaxArrays];
  uint64_t counter_ = 0;
};

}  // namespace daq
