#pragma once
// The array table: one registry of every named array (spectra, event buffers, auxiliary
// blocks, stored text definitions). 150 entries, append-only: an index once given out names
// the same entry for the whole run, so routing vectors and scripts can hold it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace daq {

inline constexpr int kMaxArrays = 150;
inline constexpr int32_t kMaxArrayLength = 32767;
inline constexpr int kArrayNameChars = 15;

// Array kinds by type.
enum ArrayType : uint16_t {
  kSpectrum = 0,
  kSpectrum2D = 1,   // 64 x 64 two-parameter picture
  kRump = 5,         // spectrum with a RumpHeader
  kAuxCleared = 6,   // written with each event file, then cleared
  kAuxKept = 7,      // written with each event file, kept
  kDefinition = 8,   // stored text made by "learn", one character per word
  kClearedOnSave = 9,
  kFirstEventBuffer = 10,
  kLastEventBuffer = 999,
};

// Types 10 to 999: event buffers, their word count in channel 0 and the file's number as type.
inline bool is_event_buffer(uint16_t type) { return type >= kFirstEventBuffer && type <= kLastEventBuffer; }

struct RumpHeader {
  char filename[80];
  char date[80];
  char ltct[80];
  char identifier[80];
  float e0;
  int16_t beam_z;
  float beam_mass;
  int16_t charge_state;
  float charge;
  float current;
  float econv;
  float econv_offset;
  float first_channel;
  float fwhm;
  int16_t geometry;  // -1 General, 0 Cornell, 1 IBM
  float phi;
  float theta;
  float psi;
  float omega;
  float correction;
};

// The values a new RUMP-type array starts with. Only the first byte of each text is cleared.
void set_rump_defaults(RumpHeader& h);

struct ArrayDescriptor {
  uint16_t type = 0;
  uint16_t* data = nullptr;  // length channels, owned by the entry (see storage)
  int32_t length = 0;
  char name[16] = {};
  uint16_t cg = 0;
  uint16_t shift = 0;
  uint16_t offset = 0;
  uint16_t lld = 0;
  uint16_t uld = 0;
  float cal_slope = 0;
  float cal_intercept = 0;
  int16_t ndat = 0;
  int16_t prescale = 0;
  int16_t prescale_count = 0;
  RumpHeader* rump_header = nullptr;

  // Owners of data and rump_header; the raw pointers above are what the event path reads.
  std::unique_ptr<uint16_t[]> storage;
  std::unique_ptr<RumpHeader> header_storage;

  // Counts changed since the array was last saved, written or read (store/array_marks.h).
  bool changed = false;

  bool live() const { return name[0] != '\0'; }
};

// The sum of the array's channels.
inline uint64_t total_counts(const ArrayDescriptor& a) {
  uint64_t total = 0;
  for (int32_t i = 0; i < a.length; ++i) total += a.data[i];
  return total;
}

// Finds an entry by its name in constant time: an open-addressed table of entry numbers keyed
// by the hash of the entries' own names. An entry is added when array_count grows past it and
// again under each new name it is given (rename_array); a slot whose entry has since been
// deleted or renamed no longer matches and is passed over, so nothing else keeps it in step.
struct NameIndex {
  static constexpr int kSlots = 512;  // a power of two, above three times the table
  int16_t slot[kSlots];
  int used = 0;         // slots taken, stale ones included
  int16_t indexed = 0;  // entries 0 to indexed - 1 are in
  NameIndex() { clear(); }
  void clear() {
    for (int16_t& s : slot) s = -1;
    used = 0;
    indexed = 0;
  }
};

struct Store {
  ArrayDescriptor array_table[kMaxArrays];
  int16_t array_count = 0;
  int32_t return1 = 0;  // the 32-bit result of the last integrate or plot
  uint32_t renames = 0;  // live entries given a new name so far
  mutable NameIndex name_index;
};

// Index of the first entry named exactly name, or -1 (an empty name names no entry).
int find_array(const Store& store, const char* name);
// Gives a live entry a new name (cut to 15 characters), keeping its index.
void rename_array(Store& store, int index, const char* name);

// Gives an entry a zeroed channel block of length words (and a header for type 5); false when
// the memory cannot be had. The entry is not counted: the creator increments array_count.
bool allocate_channels(ArrayDescriptor& a, int32_t length);
// The same, the channels left unset: for a reader that writes every one of them (or throws
// the block away).
bool allocate_channels_to_fill(ArrayDescriptor& a, int32_t length);
bool allocate_rump_header(ArrayDescriptor& a);
// Releases an entry's channels and header and empties its name; the slot stays.
void release_array(ArrayDescriptor& a);
// Sets the routing defaults of a fresh array of the given length (uld = length - 1, cg 4096).
void reset_array_settings(ArrayDescriptor& a, int32_t length);
// Copies a name into the 16-byte field, cut to 15 characters.
void set_array_name(ArrayDescriptor& a, const char* name);

// An array's name also names its files ("save *" writes data/evt0003/name.010), so a name
// that holds "/", "\\" or a control character, or that is "." or "..", is refused by every
// command that creates or renames an array: true for such a name, after the message
// "\nERROR(command): A name cannot hold '/'.\n" (or the control character by its code, or
// "cannot be '..'").
bool refuse_path_name(FILE* out, const char* command, const char* name);
// Why a name cannot name a file of a folder ("cannot hold '/'"), or nullptr.
const char* file_name_fault(const char* name, char (&why)[48]);

}  // namespace daq
