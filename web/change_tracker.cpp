/*
 * Finds changed channels by comparing an array with a kept copy and stamping each difference with
 * a counter. changed_since reads only that record, so look must come first to bring it up to date.
 */
#include "web/change_tracker.h"

namespace daq {

uint64_t ChangeTracker::look(int index, const ArrayDescriptor& a) {
  std::unique_ptr<Followed>& f = followed_[index];
  if (!f || f->data != a.data || f->length != a.length) {
    // Newly followed, or the entry holds another block of channels now.
    f = std::make_unique<Followed>();
    f->data = a.data;
    f->length = a.length;
    f->since = ++counter_;
    f->counts.assign(a.data, a.data + a.length);
    f->changed_at.assign(static_cast<size_t>(a.length), f->since);
    return counter_;
  }
  // Channels that differ in one look share one stamp: at counter 5, three changes all get 6, and
  // with none the counter stays at 5.
  const uint64_t next = counter_ + 1;
  bool changed = false;
  for (int32_t c = 0; c < a.length; ++c) {
    if (f->counts[c] != a.data[c]) {
      f->counts[c] = a.data[c];
      f->changed_at[c] = next;
      changed = true;
    }
  }
  if (changed) counter_ = next;
  return counter_;
}

std::vector<int32_t> ChangeTracker::changed_since(int index, uint64_t since, bool& full) const {
  std::vector<int32_t> channels;
  const Followed* f = followed_[index].get();
  if (!f) return channels;
  // A since equal to f->since is not full: that client holds the first look.
  full = since < f->since || since > counter_;
  for (int32_t c = 0; c < f->length; ++c)
    if (full || f->changed_at[c] > since) channels.push_back(c);
  return channels;
}

}  // namespace daq
