/*
 * Turns a stream of framed records into one array of the store. read_rump_stream checks the
 * identification record, finds or refuses the target array and prepares a working descriptor; a
 * Reader then takes the records in file order, setting fields of that descriptor until a data
 * header starts the channel blocks. The descriptor is moved into the table, or merged into the
 * existing entry, only after the last block has decoded, so each earlier return simply drops it.
 * Record views point into a buffer on the stack and are overwritten by the next call for a record.
 */
#include "files/rump_read.h"

#include <cstring>

#include "files/rump_format.h"
#include "store/array_table.h"

namespace daq {

namespace {

// Keeps the low 16 bits and reads them as signed, so 0xFFFFFFFE gives -2 and 0x00010005 gives 5.
int16_t low16(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// State of one read after the identification record. a is the working descriptor, not the table's
// entry, so its methods may leave it half filled when they fail. created tells whether the array
// is new, which decides who sets the channel limits in data.
struct Reader {
  RumpReadContext& c;
  RecordReader& records_in;
  ArrayDescriptor& a;
  bool created;
  RecordView rec;

  int fail(const char* message) {
    std::fputs(message, c.out);
    return -1;
  }

  // Header records that fill RumpHeader fields; a payload too short for its fields is
  // refused before anything is stored.
  bool header_fields(const RecordView& r) {
    // The array's type decides here, not the file's magic. Without a RUMP header the fields are
    // still read and checked for length, then dropped, so a damaged record fails the read for
    // either kind of array.
    RumpHeader* h = a.type == kRump ? a.rump_header : nullptr;
    PayloadReader p = payload_of(r);
    char text[kTextChars + 1];
    switch (r.type) {
      case REC_IDENTIFIER:
      case REC_LTCT:
      case REC_DATE: {
        p.text(text, sizeof text);
        if (!p.ok) return false;
        if (h) copy_header_text(r.type == REC_IDENTIFIER ? h->identifier : r.type == REC_LTCT ? h->ltct : h->date, text);
        return true;
      }
      case REC_CORRECTION: {
        float v = p.f32();
        if (p.ok && h) h->correction = v;
        return p.ok;
      }
      case REC_BEAM: {
        // Each call steps the payload on, so the order of these reads is the order of the fields
        // in the record. The ok flag stays cleared once a read runs past the end, which is why one
        // test after the last field is enough.
        float e0 = p.f32();
        int16_t z = low16(p.u32());
        float mass = p.f32();
        int16_t q = low16(p.u32());
        float charge = p.f32(), current = p.f32();
        if (p.ok && h) {
          h->e0 = e0, h->beam_z = z, h->beam_mass = mass, h->charge_state = q;
          h->charge = charge, h->current = current;
        }
        return p.ok;
      }
      case REC_MCA: {
        float econv = p.f32(), offset = p.f32(), first = p.f32(), fwhm = p.f32();
        if (p.ok && h) h->econv = econv, h->econv_offset = offset, h->first_channel = first, h->fwhm = fwhm;
        return p.ok;
      }
      case REC_GEOMETRY: {
        int16_t g = low16(p.u32());
        float theta = p.f32(), phi = p.f32(), psi = p.f32(), omega = p.f32();
        if (p.ok && h) h->geometry = g, h->theta = theta, h->phi = phi, h->psi = psi, h->omega = omega;
        return p.ok;
      }
    }
    return true;
  }

  // header is the member rec itself when called from records, and the loop below reads new records
  // into rec. Mode and count must therefore be taken out before the first call of next.
  int data(const RecordView& header) {
    PayloadReader p = payload_of(header);
    uint32_t mode = p.u32();
    uint32_t count = p.u32();
    if (!p.ok) return fail("Premature end of data file\n");
    // Compared unsigned and before the casts to int32_t below, so a count such as 0x80000000 is
    // refused here and does not turn into a negative length.
    if (count > static_cast<uint32_t>(kMaxArrayLength))
      return fail("\nERROR(get): Array exceeds maximum length of 32767 words.\n");
    // Zero has to stop here: count - 1 would otherwise wrap to an upper limit of 65535 for a new
    // array.
    if (count == 0) return fail("\nERROR(get): File holds no channels.\n");
    // A block of another length is released before the new one is asked for, and data and length
    // are cleared with it, so a failed allocation leaves no pointer to freed channels.
    if (a.data == nullptr || a.length != static_cast<int32_t>(count)) {
      int32_t old_length = a.length;
      a.storage.reset();
      a.data = nullptr;
      a.length = 0;
      // Every channel is decoded below, or the block is thrown away with the failed read.
      if (!allocate_channels_to_fill(a, static_cast<int32_t>(count))) {
        std::fprintf(c.out, "int length %d", old_length);
        return fail("\nERROR(get): Not enough memory.\n");
      }
      a.length = static_cast<int32_t>(count);
    }
    // Blocks hold 1024 channels except the last: a count of 2500 takes three data records of 1024,
    // 1024 and 452. A record of another type between them ends the read as a failure.
    for (uint32_t stored = 0; stored < count;) {
      if (records_in.next(rec) != RecordError::none || rec.type != REC_DATA)
        return fail("Premature end of data\n");
      int n = static_cast<int>(count - stored < kBlockChannels ? count - stored : kBlockChannels);
      BlockError e = decode_block(mode, rec.payload(), rec.payload_bytes(), a.data + stored, n);
      if (e == BlockError::short_payload) return fail("Premature end of data\n");
      if (e == BlockError::bad_compression) return fail("Bad data compression\n");
      stored += static_cast<uint32_t>(n);
    }
    // A new array gets limits spanning all its channels, replacing those a compressed header may
    // have set; its offset stays. An existing array keeps the limits it was staged with or those
    // of the compressed header.
    if (created) {
      a.uld = static_cast<uint16_t>(count - 1);
      a.lld = 0;
    }
    return 0;
  }

  // Handles header records in whatever order they come and ends at the first data header, whose
  // result is the result of the read. Anything after the last channel block is not looked at, and
  // a stream that ends before a data header is a failure.
  int records() {
    for (;;) {
      if (records_in.next(rec) != RecordError::none) return fail("Premature end of data file\n");
      PayloadReader p = payload_of(rec);
      switch (rec.type) {
        case REC_ID:
          if (p.u32() != RUMP_MAGIC) return fail("Invalid RUMP ID record\n");
          break;
        case REC_COMMENT: {
          char text[kTextChars + 1];
          p.text(text, sizeof text);
          if (!p.ok) return fail("Premature end of data file\n");
          std::fprintf(c.console, "%s\n", text);
          break;
        }
        case REC_LABEL:
          break;
        case REC_IDENTIFIER:
        case REC_LTCT:
        case REC_DATE:
        case REC_CORRECTION:
        case REC_BEAM:
        case REC_MCA:
        case REC_GEOMETRY:
          if (!header_fields(rec)) return fail("Premature end of data file\n");
          break;
        case REC_COMPRESSED_HEADER: {
          uint16_t first = p.u16(), last = p.u16();
          // Still read, although dropped, so that a payload cut short inside them is refused.
          p.u16(), p.u16(), p.u32(), p.u32();  // disk, tag, time and date are not used
          if (!p.ok) return fail("Premature end of data file\n");
          // The length follows the channel block, set when the data are read.
          a.uld = static_cast<uint16_t>(last - first);
          a.lld = a.offset = first;
          break;
        }
        case REC_DATA:
          return fail("ERROR: Data record read before initialized\n");
        case REC_DATA_HEADER:
          return data(rec);
        // An unknown type is reported and stepped over; its framing has already been checked, so
        // the next record starts in the right place.
        default:
          std::fprintf(c.out, "Unimplemented record type: %8.8lx\n", static_cast<unsigned long>(rec.type));
      }
    }
  }
};

// A working copy of an existing array for a read: its settings and a copy of its header,
// no channels (the read brings its own block). False when the header cannot be had.
bool stage(const ArrayDescriptor& a, ArrayDescriptor& copy) {
  copy.type = a.type;
  std::memcpy(copy.name, a.name, sizeof copy.name);
  copy.cg = a.cg, copy.shift = a.shift, copy.offset = a.offset, copy.lld = a.lld, copy.uld = a.uld;
  // An array without a header is staged without one, and header_fields then has nowhere to store.
  if (!a.rump_header) return true;
  if (!allocate_rump_header(copy)) return false;
  *copy.rump_header = *a.rump_header;
  return true;
}

// The whole read is in: the array takes its channels, header and limits; its other settings
// and its place in the table (which routes and scripts hold) stay.
void adopt(ArrayDescriptor& a, ArrayDescriptor& read) {
  // Ownership of the block moves first; read.data still addresses the same channels, now held by
  // the table's entry.
  a.storage = std::move(read.storage);
  a.data = read.data;
  a.length = read.length;
  a.offset = read.offset, a.lld = read.lld, a.uld = read.uld;
  // Copied by value into the header the entry already has, so pointers to that header stay good.
  if (a.rump_header && read.rump_header) *a.rump_header = *read.rump_header;
}

}  // namespace

int read_rump_stream(RumpReadContext& c, const char* name, const char* path, FILE* f) {
  // A spectrum file is read whole in one read, into memory that stays mapped from one read to
  // the next; its records are checked and decoded where they lie.
  uint8_t buffer[kSpectrumFileBytes];
  RecordReader records_in(f, buffer, sizeof buffer);
  RecordView first;
  // The stream has been read from by now and is not rewound, so a caller that tries the file as
  // text must go back to the start itself.
  if (records_in.next(first) != RecordError::none || first.type != REC_ID) return kNotBinary;
  PayloadReader p = payload_of(first);
  // A payload too short for the magic yields zero, which the test below refuses. The version word
  // splits into halves: 0x00010000 gives major 1, minor 0, shown as 1.00.
  uint32_t magic = p.u32();
  uint16_t major = p.u16(), minor = p.u16();
  if (magic != RUMP_MAGIC && magic != COMPRESSED_MAGIC) {
    std::fputs("\nFile is not a RUMP or COMPRESSED format file.\n", c.out);
    return -1;
  }
  bool rump = magic == RUMP_MAGIC;
  if (c.keyboard)
    std::fprintf(c.console, rump ? "\nRUMP file header.  [v. %d.%2.2d]\n" : "\nCompressed file header.  [v. %d.%2.2d]\n",
                 major, minor);

  Store& s = c.store;
  int index = find_array(s, name);
  // A RUMP array is read into even when may_replace is false; the flag guards only the other
  // types.
  if (index >= 0 && s.array_table[index].type != kRump && !c.may_replace) {
    std::fprintf(c.out, "\nERROR(get): File %s already defined.", name);
    return kArrayExists;
  }
  ArrayDescriptor fresh;
  if (index >= 0 && !stage(s.array_table[index], fresh)) {
    std::fputs("\nERROR(get): Not enough memory rump header.\n", c.out);
    return -1;
  }
  if (index < 0) {
    // Name length and free space matter only for a new entry. Testing the count here, before any
    // record is read, keeps the index used at the end inside the table.
    if (std::strlen(name) > kArrayNameChars) {
      std::fprintf(c.out, "\nERROR(get): Name %.15s... longer than 15 characters.\n", name);
      return -1;
    }
    if (s.array_count >= kMaxArrays) {
      std::fputs("\nERROR(get): Too many arrays defined.\n", c.out);
      return -1;
    }
    set_array_name(fresh, name);
    fresh.cg = 4096;
    fresh.type = rump ? kRump : kSpectrum;
    if (rump && !allocate_rump_header(fresh)) {
      std::fputs("\nERROR(get): Not enough memory rump header.\n", c.out);
      return -1;
    }
  }
  // Has to follow stage, which would otherwise put the old file name back over this one.
  if (fresh.rump_header) copy_header_text(fresh.rump_header->filename, path);
  // Only a warning: the records are read the same way whatever the major version.
  if (major != 1) std::fputs("WARNING: Major revision different\n", c.console);

  Reader reader{c, records_in, fresh, index < 0, {}};
  int result = reader.records();
  // fresh goes out of scope here with whatever was read, and the table has not been touched.
  if (result != 0) return result;
  if (index < 0) s.array_table[s.array_count++] = std::move(fresh);
  else adopt(s.array_table[index], fresh);
  return 0;
}

}  // namespace daq
