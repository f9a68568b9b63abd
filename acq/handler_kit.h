#pragma once
// The parts the FIFO event handlers are built from: the event in hand, coincidence chains,
// singles and tag-group tables, the rgate scan and the runfor preset. Each experiment's
// handler is a short function over these; what differs between experiments of one family is a
// table, so a reader sees each experiment's differences at a glance.
#include <cstdint>
#include <initializer_list>
#include <span>

#include "acq/event_ports.h"
#include "acq/handler_math.h"
#include "acq/primitives.h"
#include "acq/routing.h"
#include "platform/event_card.h"

namespace daq {

// Reads the next event of the FIFO into e; false when the FIFO is empty or the run has stopped.
inline bool next_event(Daq& d, EventFormat format, Event& e) {
  return format == EventFormat::k8Adc ? read_event(d, e) : read_event4(d, e);
}

// The values and words of one coincidence group, indexed by ADC number, and its tag.
struct Group {
  uint16_t value[8] = {};
  uint16_t word[8] = {};
  uint16_t tag = 0;
  void take(const Event& e) {
    value[e.adc & 7] = e.value;
    word[e.adc & 7] = e.word;
  }
};

enum class Chain : uint8_t { complete, empty, broken };

// Takes e as the event of ADC first and reads the events of ADCs first + 1 ... last into g.
// On a broken chain e holds the mismatching event (which the member either drops or examines
// again); empty: the FIFO ran dry.
inline Chain read_chain(Daq& d, EventFormat format, Group& g, Event& e, int first, int last) {
  g.take(e);
  for (int adc = first + 1; adc <= last; ++adc) {
    if (!next_event(d, format, e)) return Chain::empty;
    if (e.adc != adc) return Chain::broken;
    g.take(e);
  }
  return Chain::complete;
}

// Fixed vectors for events of ADCs that stand alone: up to two vectors per ADC, -1 for none.
struct Singles {
  int16_t vector[8][2];
};
struct Single {
  int adc;
  int16_t vector;
  int16_t second = -1;
};
// The singles table of a member from its list: singles({{2, 96}, {3, 97}}).
constexpr Singles singles(std::initializer_list<Single> list) {
  Singles s{};
  for (auto& v : s.vector) v[0] = v[1] = -1;
  for (const Single& x : list) {
    s.vector[x.adc][0] = x.vector;
    s.vector[x.adc][1] = x.second;
  }
  return s;
}
// Sends e to its single vectors; false when its ADC is not a single of the member.
inline bool send_single(Daq& d, const Singles& s, const Event& e) {
  const int16_t* vectors = s.vector[e.adc & 7];
  if (vectors[0] < 0) return false;
  histogram_value(d, vectors[0], e.value);
  if (vectors[1] >= 0) histogram_value(d, vectors[1], e.value);
  return true;
}

// Tag groups: the base vector of a group by its tag word.
struct TagGroup {
  uint16_t tag;
  uint16_t base;
};
inline constexpr int kDropEvent = -1;
struct TagGroups {
  std::span<const TagGroup> groups;
  uint16_t tag_mask;     // applied to the tag before the look-up
  uint16_t other_vector; // receives the tag of any group not in the table
  int other_base;        // base for such a group, or kDropEvent
};
// The base vector for tag (counting an unknown tag in other_vector), or kDropEvent.
inline int tag_base(Daq& d, const TagGroups& t, uint16_t tag) {
  const uint16_t key = tag & t.tag_mask;
  for (const TagGroup& g : t.groups)
    if (g.tag == key) return g.base;
  histogram_value(d, t.other_vector, tag);
  return t.other_base;
}

// A handler's parameter list for the rgate scan: value[j] is the parameter at vector base + j,
// and bit j of present says whether the list has one there.
struct RgateParams {
  uint16_t base = 0;
  uint8_t count = 0;
  uint16_t present = 0;
  uint16_t value[12] = {};
  void set(int j, uint32_t v) {
    value[j] = static_cast<uint16_t>(v);
    present |= static_cast<uint16_t>(1u << j);
    if (j >= count) count = static_cast<uint8_t>(j + 1);
  }
};

// The rgates in use, resolved once per interrupt (no command runs while a handler does):
// their arrays looked up, and for the scan by modulus the parameter that gates each one.
struct PlannedRgate {
  uint16_t xv;
  uint16_t lld;
  uint16_t uld;
  int8_t gating;  // by modulus: the parameter that gates it; -1: skipped
  bool gate_routed;
  // The settings of gv's array that place a value in its channels (as channel_of does).
  uint16_t gate_shift, gate_lld, gate_uld, gate_offset;
  int32_t gate_length;
  ArrayDescriptor* destination;  // dv's array; null: not routed
};
struct RgatePlan {
  int count = 0;
  int modulus_errors = 0;  // rgates naming a parameter beyond the list
  PlannedRgate rgate[kRgates];
};
// Plans rgates 1 to highest_rgate for a handler whose parameter list has list_length entries.
// By modulus, rgate i is gated by parameter gv mod 10; one naming a parameter beyond the
// list keeps the gating parameter of the rgate in use before it, and with none before it is
// skipped.
void plan_rgates(Daq& d, RgatePlan& plan, int list_length);

// For each rgate in use whose xv is a parameter of p and whose window holds the gating value
// (in the gv vector's channels), counts that parameter in the rgate's dv.
void rgate_scan(const RgatePlan& plan, const RgateParams& p, uint16_t gating);
// The same with the gating value chosen per rgate, printing the modulus message once per
// offending rgate on the console.
void rgate_scan_by_modulus(Daq& d, const RgatePlan& plan, const RgateParams& p);

// True when vector is routed to a live array with a channel at index (peek_channel's -1 cannot
// tell a missing channel from a channel holding 0xFFFF).
inline bool has_channel(Daq& d, int vector, uint32_t index) {
  const ArrayDescriptor* a = routed_array(d, vector);
  return a && a->length > 0 && index < static_cast<uint32_t>(a->length);
}

// The runfor preset: counts one event down when a preset is set; at zero it stops the run and
// flags run_done. True when it stopped the run.
bool runfor_rule(Daq& d);

// The entry test of a FIFO handler: with no run in progress it returns at once, touching no
// port and sending no end of interrupt.
inline bool handler_entry(Daq& d) { return d.acq.acquiring; }

// The loop most 8-ADC members share: singles first, then the tag group of any other event
// (null tags: base 0), then a chain of ADCs 0 to last_adc; a broken chain loses its events.
// single(e) returns true when it took the event; count(g, b) counts a complete group.
template <class SendSingle, class CountGroup>
void tagged_group_handler(Daq& d, const TagGroups* tags, int last_adc, SendSingle single,
                          CountGroup count) {
  if (!handler_entry(d)) return;
  Event e;
  while (next_event(d, EventFormat::k8Adc, e)) {
    if (single(e)) continue;
    const int b = tags ? tag_base(d, *tags, e.tag) : 0;
    if (b == kDropEvent || e.adc != 0) continue;
    Group g;
    g.tag = e.tag;
    const Chain c = read_chain(d, EventFormat::k8Adc, g, e, 0, last_adc);
    if (c == Chain::empty) break;
    if (c == Chain::complete) count(g, b);
  }
  end_of_interrupt(d);
}

}  // namespace daq
