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
  for (int i = 0; i < store.array_count; ++i)
    if (std::strcmp(store.array_table[i].name, name) == 0) return i;
  return -1;
}

bool allocate_channels(ArrayDescriptor& a, int32_t length) {
  if (length <= 0 || length > kMaxArrayLength) return false;
  a.storage.reset(new (std::nothrow) uint16_t[static_cast<size_t>(length)]());
  a.data = a.storage.get();
  a.changed = false;  // fresh channels hold nothing to lose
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
