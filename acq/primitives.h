#pragma once
// The array primitives of the event handlers. A vector counts as not routed when it is out
// of range, unmapped, or mapped to an array that has since been deleted (empty name, its
// channels released): nothing is ever counted into a released block.
#include <cstdint>

#include "app/daq.h"

namespace daq {

inline ArrayDescriptor* routed_array(Daq& d, int vector) {
  if (static_cast<unsigned>(vector) >= static_cast<unsigned>(kVectors)) return nullptr;
  const int16_t index = d.routing.vector_map[vector];
  if (index < 0 || index >= kMaxArrays) return nullptr;
  ArrayDescriptor& a = d.store.array_table[index];
  return a.name[0] != '\0' && a.data ? &a : nullptr;
}

// Halves every channel after an overflow and doubles the prescale, so that from now on only
// every 2p-th value reaches the array. The prescale stops doubling at 16384 (the largest
// doubling that stays a positive 16-bit number).
void halve_after_overflow(ArrayDescriptor& a, uint16_t channel);

// Counts a value into a routed array (null: not routed). The result codes of
// histogram_value. A handler may resolve its vectors once per interrupt and count through
// this: the routing cannot change while a handler runs.
inline int histogram_into(ArrayDescriptor* a, uint16_t value) {
  if (!a) return 1;
  const int16_t p = a->prescale;
  if (p > 1) {
    if (--a->prescale_count > 0) return 0;
    a->prescale_count = p;
  }
  // A 32-bit shift: a shift of 16 or more leaves nothing, as on the 16-bit original.
  const uint16_t v = static_cast<uint16_t>(static_cast<uint32_t>(value) >> (a->shift & 31));
  if (v < a->lld) return 2;
  if (v > a->uld) return 3;
  const uint16_t channel = static_cast<uint16_t>(v - a->offset);
  if (channel >= a->length) return 4;
  if (++a->data[channel] != 0 || p <= 0) return 0;
  halve_after_overflow(*a, channel);
  return 0;
}

// Counts a value sent to a vector: 0 counted (or skipped by prescaling), 1 not routed,
// 2 below lld, 3 above uld, 4 outside the array.
inline int histogram_value(Daq& d, int vector, uint16_t value) {
  return histogram_into(routed_array(d, vector), value);
}

// Appends a word to a routed event buffer (null: not routed); the results of append_event.
inline int append_into(Daq& d, ArrayDescriptor* a, uint16_t word) {
  if (!a) return 1;
  const uint16_t n = a->data[0];
  if (n + 1 >= a->length) {
    d.interp.event_buffer_full = true;
    d.acq.words_not_recorded[a - d.store.array_table]++;
    return 2;
  }
  d.acq.event_buffer_fill = n;
  a->data[n + 1] = word;
  a->data[0] = static_cast<uint16_t>(n + 1);
  return 0;
}

// Appends a word to the event buffer of a vector: 0 stored, 1 not routed, 2 full (and
// event_buffer_full is raised; the word is counted as not recorded).
inline int append_event(Daq& d, int vector, uint16_t word) { return append_into(d, routed_array(d, vector), word); }

// The word at index of the vector's array, or -1 when not routed or out of range.
inline int16_t peek_channel(Daq& d, int vector, uint16_t index) {
  ArrayDescriptor* a = routed_array(d, vector);
  if (!a || index >= a->length) return -1;
  return static_cast<int16_t>(a->data[index]);
}

// Stores a word; 0, or -1 (nothing stored) as for peek_channel.
inline int16_t poke_channel(Daq& d, int vector, uint16_t index, uint16_t word) {
  ArrayDescriptor* a = routed_array(d, vector);
  if (!a || index >= a->length) return -1;
  a->data[index] = word;
  return 0;
}

}  // namespace daq
