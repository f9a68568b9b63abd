#pragma once
// Which arrays hold counts that no file has yet, so that leaving the program can ask before
// they are lost. Whatever changes channels marks its array changed; save, write and a whole
// get mark it saved. The event handlers mark nothing: every array a vector leads to counts as
// changed while a run is on, and is marked so when the run stops.
#include <vector>

#include "store/array_table.h"

namespace daq {

struct Daq;

inline void mark_changed(ArrayDescriptor& a) { a.changed = true; }
inline void mark_saved(ArrayDescriptor& a) { a.changed = false; }

// Marks every live array a vector leads to (at the start and the stop of a run, and when a
// run's routing changes).
void mark_routed_changed(Daq& d);
// The event-file save has written the event buffers and auxiliary blocks.
void mark_event_files_saved(Daq& d);

// Releases the channel storage of every named array, the highest index first.
void release_arrays(Daq& d);

// Indices of the live arrays whose counts would be lost now, in table order.
std::vector<int> unsaved_arrays(const Daq& d);

}  // namespace daq
