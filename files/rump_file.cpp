/*
 * Turns a stored array into a stream of framed records and finds and opens such a file to be read
 * back. On the way out, an identifying record comes first, then the header for the array's type,
 * then a data header and the channel blocks. Writer gathers each payload in rec, and write frames
 * it, sends it and empties rec for the next. On the way in, the code here only settles which path
 * to open and reports what stops it; read_rump_stream does the decoding.
 */
#include "files/rump_file.h"

#include <cerrno>

#include <string>

#include "app/daq.h"
#include "files/file_names.h"
#include "files/rump_format.h"
#include "files/rump_read.h"
#include "platform/paths.h"
#include "platform/peer_file.h"

namespace daq {

namespace {

uint32_t sign_extend(int16_t v) { return static_cast<uint32_t>(static_cast<int32_t>(v)); }

struct Writer {
  Daq& d;
  FILE* f;
  RecordOut rec;
  bool failed = false;

  void write(uint16_t type) {
    size_t bytes = frame_record(rec, type);
    // An overflowed record still goes out, cut short, so it has to count as a failure here.
    if (std::fwrite(rec.bytes, 1, bytes, f) != bytes || std::ferror(f) || rec.overflow) {
      std::fputs("ERROR: Bad write to disk file\n", d.console_out());
      // The stream's error flag is sticky: left set, it would make each later record look bad too.
      // The failure itself is kept in failed.
      std::clearerr(f);
      failed = true;
    }
    begin_record(rec);
  }

  void text_record(uint16_t type, const char* text) {
    put_text(rec, text);
    write(type);
  }

  void rump_header(const ArrayDescriptor& a) {
    RumpHeader defaults;
    set_rump_defaults(defaults);
    const RumpHeader& h = a.rump_header ? *a.rump_header : defaults;
    text_record(REC_LABEL, "PC-RUMP data file [v 1.0]");
    text_record(REC_LABEL, "PC RUMP data via Microsoft C  [v 1.0 - 1/1/90 QXV]");
    text_record(REC_IDENTIFIER, h.identifier);
    text_record(REC_LTCT, h.ltct);
    text_record(REC_DATE, h.date);
    put_f32(rec, h.e0);
    put_u32(rec, sign_extend(h.beam_z));
    put_f32(rec, h.beam_mass);
    put_u32(rec, sign_extend(h.charge_state));
    put_f32(rec, h.charge);
    put_f32(rec, h.current);
    write(REC_BEAM);
    put_f32(rec, h.econv);
    put_f32(rec, h.econv_offset);
    put_f32(rec, static_cast<float>(a.lld));  // the array's own first channel
    put_f32(rec, h.fwhm);
    write(REC_MCA);
    put_u32(rec, sign_extend(h.geometry));
    put_f32(rec, h.theta);
    put_f32(rec, h.phi);
    put_f32(rec, h.psi);
    put_f32(rec, h.omega);
    write(REC_GEOMETRY);
    put_f32(rec, h.correction);
    write(REC_CORRECTION);
  }

  void compressed_header(const ArrayDescriptor& a) {
    std::tm now = wall_clock(d);
    put_u16(rec, 0);
    // The last channel's number rather than the length: 1024 channels go out as 1023.
    put_u16(rec, static_cast<uint16_t>(a.length - 1));
    put_u16(rec, static_cast<uint16_t>(d.files.current_disk));
    put_u16(rec, static_cast<uint16_t>(d.files.current_tag - 1));
    put_u32(rec, stamp_time(now));
    put_u32(rec, stamp_date(now));
    write(REC_COMPRESSED_HEADER);
  }

  void channels(const uint16_t* data, int32_t count) {
    // One mode serves the whole array, since the data header precedes all the blocks. A compressed
    // channel can take 7 bytes, but choose_mode turns to whole words once any block would reach
    // kMaxPayloadBytes, so a compressed block fits the buffer below.
    uint32_t mode = choose_mode(data, count);
    put_u32(rec, mode);
    put_u32(rec, static_cast<uint32_t>(count));
    write(REC_DATA_HEADER);
    uint8_t block[kMaxPayloadBytes];
    for (int32_t start = 0; start < count; start += kBlockChannels) {
      int n = count - start < kBlockChannels ? count - start : kBlockChannels;
      put_bytes(rec, block, encode_block(mode, data + start, n, block));
      write(REC_DATA);
    }
  }
};

}  // namespace

int write_rump_file(Daq& d, int index, FILE* f) {
  const ArrayDescriptor& a = d.store.array_table[index];
  bool rump = a.type == kRump;
  std::fputs(rump ? "PC-RUMP data file [v 1.0]\n" : "Compressed data file [v 1.0]\n", d.out());
  Writer w{d, f, {}};
  begin_record(w.rec);
  put_u32(w.rec, rump ? RUMP_MAGIC : COMPRESSED_MAGIC);
  put_u32(w.rec, kRumpVersion);
  w.write(REC_ID);
  if (rump) w.rump_header(a);
  else w.compressed_header(a);
  // An array without data still gets a data header, with a count of 0 and no blocks after it.
  w.channels(a.data, a.data ? a.length : 0);
  return w.failed ? 5 : 0;
}

int read_rump_file(Daq& d, const char* name, const char* path, bool may_replace) {
  std::string first = path;
  // For a new array, "run1" is tried as run1.rbs, then run1.cdf; for an existing one, as run1,
  // then run1.cdf.
  if (find_array(d.store, name) < 0 && !has_extension(path)) first += ".rbs";
  HostPath opened = host_path(first);
  // A FIFO or device is opened without waiting for its writer; the wait for it polls.
  int error = 0;
  FILE* f = opened.ok() ? open_for_reading(&d.platform, opened.path, error) : nullptr;
  // A timeout or an interruption ends the search and is reported below, instead of being hidden by
  // a try at the .cdf name.
  if (!f && opened.ok() && error != ETIMEDOUT && error != EINTR) {
    opened = host_path(std::string(path) + ".cdf");
    if (opened.ok()) f = open_for_reading(&d.platform, opened.path, error);
  }
  if (!opened.ok()) {
    report_clash(d.out(), "get", opened);
    return -1;
  }
  if (!f && (error == ETIMEDOUT || error == EINTR)) {
    std::fprintf(d.out(), "\nERROR(get): Cannot read %s: %s.\n", opened.path.c_str(),
                 error == ETIMEDOUT ? "no program wrote to it in time" : "interrupted");
    return -1;
  }
  if (!f) return kNotBinary;
  // The reader takes the file in large reads of its own buffer: no stream buffer is needed.
  std::setvbuf(f, nullptr, _IONBF, 0);
  RumpReadContext c{d.store, d.out(), d.console_out(), d.interp.level == 0, may_replace};
  int result = read_rump_stream(c, name, opened.path.c_str(), f);
  std::fclose(f);
  return result;
}

}  // namespace daq
