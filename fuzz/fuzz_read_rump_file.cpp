// Feeds arbitrary bytes to the RUMP file reader, once into a new array and once into an
// existing one, and checks what the reader promises: a new array only on success, and an
// existing array whose length always matches its channel block.
#include <cstdio>
#include <cstdlib>

#include "files/rump_read.h"
#include "store/array_table.h"

using namespace daq;

static FILE* sink() {
  static FILE* f = std::fopen("/dev/null", "w");
  return f;
}

static int read(Store& store, const char* name, const uint8_t* data, size_t size) {
  if (size == 0) return -99;
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return -99;
  RumpReadContext c{store, sink(), sink(), true};
  int result = read_rump_stream(c, name, "fuzz", f);
  std::fclose(f);
  return result;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Store* fresh = new Store;
  fresh->array_count = 0;
  release_array(fresh->array_table[0]);
  int result = read(*fresh, "x", data, size);
  if (result != 0 && result != -1 && result != kNotBinary) std::abort();
  if ((result == 0) != (fresh->array_count == 1)) std::abort();
  if (result == 0 && (fresh->array_table[0].length <= 0 || !fresh->array_table[0].data)) std::abort();

  static Store* existing = new Store;
  ArrayDescriptor& a = existing->array_table[0];
  set_array_name(a, "y");
  allocate_channels(a, 7);
  reset_array_settings(a, 7);
  existing->array_count = 1;
  read(*existing, "y", data, size);
  if (existing->array_count != 1 || !a.data || (a.length != 7 && a.length > kMaxArrayLength)) std::abort();
  a.data[a.length - 1] = 1;  // the whole block is there
  return 0;
}
