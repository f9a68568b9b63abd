#include "store/array_marks.h"

#include "app/daq.h"

namespace daq {

namespace {

// Written to event files by the event-file save (auxiliary blocks, event buffers) or emptied
// by it.
bool event_file_kind(uint16_t type) {
  return type == kAuxCleared || type == kAuxKept || type == kClearedOnSave ||
         is_event_buffer(type);
}

bool routed(const Daq& d, int index) {
  for (int16_t target : d.routing.vector_map)
    if (target == index) return true;
  return false;
}

}  // namespace

void mark_routed_changed(Daq& d) {
  for (int16_t index : d.routing.vector_map)
    if (index >= 0 && index < d.store.array_count && d.store.array_table[index].live())
      mark_changed(d.store.array_table[index]);
}

void mark_event_files_saved(Daq& d) {
  for (int i = 0; i < d.store.array_count; ++i) {
    ArrayDescriptor& a = d.store.array_table[i];
    if (a.live() && event_file_kind(a.type)) mark_saved(a);
  }
}

std::vector<int> unsaved_arrays(const Daq& d) {
  std::vector<int> unsaved;
  for (int i = 0; i < d.store.array_count; ++i) {
    const ArrayDescriptor& a = d.store.array_table[i];
    if (!a.live() || !a.data || a.type == kDefinition) continue;
    // An event buffer the event-file save has emptied holds nothing to lose.
    if (is_event_buffer(a.type) && a.data[0] == 0) continue;
    if (a.changed || (d.acq.acquiring && routed(d, i))) unsaved.push_back(i);
  }
  return unsaved;
}

void release_arrays(Daq& d) {
  for (int i = d.store.array_count - 1; i >= 0; --i) {
    ArrayDescriptor& a = d.store.array_table[i];
    if (a.live()) {
      a.storage.reset();
      a.data = nullptr;
    }
  }
}

}  // namespace daq
