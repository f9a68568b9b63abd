#include "store/array_table.h"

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

int find_array(const Store& store, const char* name) {
  if (!name[0]) return -1;  // an empty name marks a deleted entry: it names none
  for (int i = 0; i < store.array_count; ++i)
    if (std::strcmp(store.array_table[i].name, name) == 0) return i;
  return -1;
}

bool allocate_channels(ArrayDescriptor& a, int32_t length) {
  if (length <= 0 || length > kMaxArrayLength) return false;
  a.storage.reset(new (std::nothrow) uint16_t[static_cast<size_t>(length)]());
  a.data = a.storage.get();
  return a.data != nullptr;
}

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

}  // namespace daq
