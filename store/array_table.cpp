#include "store/array_table.h"

#include <bit>
#include <new>

namespace daq {

void set_rump_defaults(RumpHeader& h) {
  h.filename[0] = h.date[0] = h.ltct[0] = h.identifier[0] = '\0';
  h.e0 = 3.0f;
  h.beam_z = 2;
  h.beam_mass = 4.002f;
  h.charge_state = 2;
  h.charge = 1.0f;
  h.current = 5.0f;
  h.econv = 7.0f;
  h.econv_offset = 0.0f;
  h.first_channel = 0.0f;
  h.fwhm = 15.0f;
  h.geometry = 1;
  h.phi = 12.0f;
  h.theta = 0.0f;
  h.psi = 0.0f;
  h.omega = 2.38f;
  h.correction = 1.0f;
}

namespace {

constexpr uint32_t kSlotMask = NameIndex::kSlots - 1;
constexpr int kSlotBits = std::countr_zero(static_cast<unsigned>(NameIndex::kSlots));

// The slot where a name's probe starts. A rotate and an exclusive-or for each character (a
// short dependency chain: every word the token reader reads comes here), one multiplication
// to spread the bits, the top bits taken.
uint32_t name_hash(const char* name) {
  uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) h = std::rotl(h, 5) ^ *p;
  return (h * 0x9E3779B1u) >> (32 - kSlotBits);
}

void insert(const Store& store, int entry) {
  NameIndex& x = store.name_index;
  uint32_t i = name_hash(store.array_table[entry].name) & kSlotMask;
  while (x.slot[i] >= 0) i = (i + 1) & kSlotMask;
  x.slot[i] = static_cast<int16_t>(entry);
  x.used++;
}

void rebuild(const Store& store) {
  store.name_index.clear();
  for (int i = 0; i < store.array_count; ++i)
    if (store.array_table[i].live()) insert(store, i);
  store.name_index.indexed = store.array_count;
}

// Brings the index up to the table: entries counted since the last lookup are added; a
// count that went down, or an index filled with stale slots, is built afresh.
void catch_up(const Store& store) {
  NameIndex& x = store.name_index;
  if (store.array_count < x.indexed || x.used + (store.array_count - x.indexed) > NameIndex::kSlots / 2) {
    rebuild(store);
    return;
  }
  for (int i = x.indexed; i < store.array_count; ++i)
    if (store.array_table[i].live()) insert(store, i);
  x.indexed = store.array_count;
}

}  // namespace

int find_array(const Store& store, const char* name) {
  if (!name[0]) return -1;  // an empty name marks a deleted entry: it names none
  if (store.name_index.indexed != store.array_count) [[unlikely]]
    catch_up(store);
  const NameIndex& x = store.name_index;
  // Entries are put in in table order, so of two of the same name the first is met first.
  for (uint32_t i = name_hash(name) & kSlotMask;; i = (i + 1) & kSlotMask) {
    int entry = x.slot[i];
    if (entry < 0) return -1;
    if (std::strcmp(store.array_table[entry].name, name) == 0) return entry;
  }
}

void rename_array(Store& store, int index, const char* name) {
  set_array_name(store.array_table[index], name);
  store.renames++;
  if (index >= store.name_index.indexed) return;  // not in yet: it goes in under this name
  if (store.name_index.used + 1 > NameIndex::kSlots / 2) rebuild(store);
  else insert(store, index);
}

namespace {
bool allocate(ArrayDescriptor& a, int32_t length, bool zeroed) {
  if (length <= 0 || length > kMaxArrayLength) return false;
  const size_t n = static_cast<size_t>(length);
  a.storage.reset(zeroed ? new (std::nothrow) uint16_t[n]() : new (std::nothrow) uint16_t[n]);
  a.data = a.storage.get();
  a.changed = false;  // fresh channels hold nothing to lose
  return a.data != nullptr;
}
}  // namespace

bool allocate_channels(ArrayDescriptor& a, int32_t length) { return allocate(a, length, true); }

bool allocate_channels_to_fill(ArrayDescriptor& a, int32_t length) { return allocate(a, length, false); }

bool allocate_rump_header(ArrayDescriptor& a) {
  a.header_storage.reset(new (std::nothrow) RumpHeader());
  a.rump_header = a.header_storage.get();
  if (a.rump_header) set_rump_defaults(*a.rump_header);
  return a.rump_header != nullptr;
}

void release_array(ArrayDescriptor& a) {
  a.header_storage.reset();
  a.rump_header = nullptr;
  a.storage.reset();
  a.data = nullptr;
  a.name[0] = '\0';
  a.changed = false;
}

void reset_array_settings(ArrayDescriptor& a, int32_t length) {
  a.length = length;
  a.uld = static_cast<uint16_t>(length - 1);
  a.lld = a.offset = a.shift = a.type = 0;
  a.prescale = a.prescale_count = a.ndat = 0;
  a.cg = 4096;
  a.cal_slope = a.cal_intercept = 0;
}

void set_array_name(ArrayDescriptor& a, const char* name) {
  std::strncpy(a.name, name, kArrayNameChars);
  a.name[kArrayNameChars] = '\0';
}

const char* file_name_fault(const char* name, char (&why)[48]) {
  if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) {
    std::snprintf(why, sizeof why, "cannot be '%s'", name);
    return why;
  }
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '/' || c == '\\') std::snprintf(why, sizeof why, "cannot hold '%c'", c);
    else if (c < 0x20 || c == 0x7F) std::snprintf(why, sizeof why, "cannot hold the control character 0x%02X", c);
    else continue;
    return why;
  }
  return nullptr;
}

bool refuse_path_name(FILE* out, const char* command, const char* name) {
  char why[48];
  if (!file_name_fault(name, why)) return false;
  std::fprintf(out, "\nERROR(%s): A name %s.\n", command, why);
  return true;
}

}  // namespace daq
