/*
 * Turns the bytes of a spectrum file into header lines to show, named fields and channel counts.
 * The first eight bytes choose the route: a record file is walked record by record through a
 * memory stream, anything else goes to the text parser. In a record file the identification has to
 * come first and a data header before the data blocks, whose channels are appended in file order.
 * Reading stops at the first problem, which is described in damage, while header lines and fields
 * gathered before it are kept.
 */
#include "files/file_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "files/rump_format.h"
#include "files/text_spectrum.h"

namespace daq {

namespace {


std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  // A result longer than 255 characters is cut to fit.
  char buf[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

// The initialiser goes by position: kind, name, then the integer, real and text slots, with the
// two that do not apply left zero or empty. A change to the order of HeaderField's members has to
// be followed in all three helpers.
void add_integer(SpectrumFile& s, const char* name, int64_t v) { s.fields.push_back({HeaderField::integer, name, v, 0, {}}); }
void add_real(SpectrumFile& s, const char* name, float v) { s.fields.push_back({HeaderField::real, name, 0, v, {}}); }
void add_text(SpectrumFile& s, const char* name, const char* v) { s.fields.push_back({HeaderField::text, name, 0, 0, v}); }

// Header lines and fields for the records that carry parameters.
void describe(const RecordIn& r, SpectrumFile& s) {
  PayloadReader p = payload_of(r);
  char text[kTextChars + 1];
  switch (r.type) {
    case REC_COMMENT: p.text(text, sizeof text); s.lines.push_back(format("comment: %s", text)); break;
    case REC_LABEL: p.text(text, sizeof text); s.lines.push_back(format("label: %s", text)); break;
    case REC_IDENTIFIER:
      p.text(text, sizeof text);
      s.lines.push_back(format("identifier: %s", text));
      add_text(s, "identifier", text);
      break;
    case REC_LTCT:
      p.text(text, sizeof text);
      s.lines.push_back(format("ltct: %s", text));
      add_text(s, "ltct", text);
      break;
    case REC_DATE:
      p.text(text, sizeof text);
      // Cut at the first newline, so that the date stays on one header line.
      text[strcspn(text, "\n")] = '\0';
      s.lines.push_back(format("date: %s", text));
      add_text(s, "date", text);
      break;
    case REC_CORRECTION: {
      float correction = p.f32();
      s.lines.push_back(format("correction: %g", correction));
      add_real(s, "correction", correction);
      break;
    }
    case REC_BEAM: {
      float e0 = p.f32();
      // The value takes a 32-bit word, of which the low 16 bits are kept as a signed number:
      // 0xFFFF becomes -1.
      int z = static_cast<int16_t>(p.u32());
      float mass = p.f32();
      int q = static_cast<int16_t>(p.u32());
      // Declarators are initialised from left to right, so these reads follow the payload's order.
      // Moved into the argument list of format, they could run in any order and swap values.
      float charge = p.f32(), current = p.f32();
      s.lines.push_back(format("beam: %g MeV, Z %d, mass %g, charge state %d, %g uC, %g nA", e0, z, mass, q, charge, current));
      add_real(s, "e0", e0);
      add_integer(s, "beam_z", z);
      add_real(s, "beam_mass", mass);
      add_integer(s, "charge_state", q);
      add_real(s, "charge", charge);
      add_real(s, "current", current);
      break;
    }
    case REC_MCA: {
      float econv = p.f32(), offset = p.f32(), first = p.f32(), fwhm = p.f32();
      s.lines.push_back(format("mca: econv %g, offset %g, first channel %g, fwhm %g keV", econv, offset, first, fwhm));
      add_real(s, "econv", econv);
      add_real(s, "econv_offset", offset);
      add_real(s, "first_channel", first);
      add_real(s, "fwhm", fwhm);
      break;
    }
    case REC_GEOMETRY: {
      int g = static_cast<int16_t>(p.u32());
      float theta = p.f32(), phi = p.f32(), psi = p.f32(), omega = p.f32();
      s.lines.push_back(format("geometry: %d, theta %g, phi %g, psi %g, omega %g", g, theta, phi, psi, omega));
      add_integer(s, "geometry", g);
      add_real(s, "theta", theta);
      add_real(s, "phi", phi);
      add_real(s, "psi", psi);
      add_real(s, "omega", omega);
      break;
    }
    case REC_COMPRESSED_HEADER: {
      unsigned first = p.u16(), last = p.u16(), disk = p.u16(), tag = p.u16();
      unsigned long time = p.u32(), date = p.u32();
      s.lines.push_back(format("channels %u to %u, disk %u, tag %u, time %06lu, date %07lu", first, last, disk, tag, time, date));
      for (auto [name, v] : {std::pair{"disk", disk}, std::pair{"tag", tag}, std::pair{"first_channel", first},
                             std::pair{"last_channel", last}})
        add_integer(s, name, v);
      add_integer(s, "date", static_cast<int64_t>(date));
      add_integer(s, "time", static_cast<int64_t>(time));
      break;
    }
    default:
      // The data header and data records are handled by read_records before it calls here. An
      // identification record after the first one does get here and adds no line.
      if (r.type != REC_ID && r.type != REC_DATA_HEADER && r.type != REC_DATA)
        s.lines.push_back(format("record type %#x (not known)", r.type));
  }
  // Tested once, after all the reads, so a payload that is too short has already added its line
  // and fields by the time damage is set. The caller then stops.
  if (!p.ok) s.damage = format("record type %#x: payload too short for its fields", r.type);
}

SpectrumFile read_records(FILE* f) {
  SpectrumFile s;
  RecordIn r;
  long offset = 0;
  uint32_t mode = 0, count = 0;
  bool data_header = false;
  // The offset is taken again after each record, also after a continue, and so marks where the
  // record about to be read starts.
  for (int index = 0;; ++index, offset = std::ftell(f)) {
    RecordError e = read_record(f, r);
    // A clean end needs at least one record read and no byte consumed since the last. With the
    // last record ending at byte 100 and three more bytes in the file, the position has moved to
    // 103 and the next line reports a short record instead.
    if (e == RecordError::end_of_file && index > 0 && std::feof(f) && std::ftell(f) == offset) break;
    if (e == RecordError::end_of_file && std::ftell(f) != offset) e = RecordError::short_record;  // stray bytes
    if (e != RecordError::none) {
      s.damage = format("record %d at byte %ld: %s", index, offset, record_error_text(e));
      if (e == RecordError::bad_length) s.damage += format(" (length word %u)", r.words);
      return s;
    }
    if (index == 0) {
      PayloadReader p = payload_of(r);
      uint32_t magic = p.u32();
      unsigned major = p.u16(), minor = p.u16();
      if (r.type != REC_ID || (magic != RUMP_MAGIC && magic != COMPRESSED_MAGIC)) {
        s.damage = "record 0: not a RUMP or compressed identification record";
        return s;
      }
      s.kind = magic == RUMP_MAGIC ? "RUMP" : "compressed";
      s.lines.push_back(format("version: %u.%02u", major, minor));
      continue;
    }
    if (r.type == REC_DATA_HEADER) {
      PayloadReader p = payload_of(r);
      mode = p.u32();
      count = p.u32();
      data_header = p.ok;
      s.lines.push_back(format("encoding: mode %u, %u channels", mode, count));
      // The line above is added even when the header is refused. A count of 32767 still passes,
      // 32768 does not.
      if (!p.ok || count > 32767) {
        s.damage = format("record %d: bad data header", index);
        return s;
      }
      continue;
    }
    if (r.type == REC_DATA) {
      if (!data_header) {
        s.damage = format("record %d: data before the data header", index);
        return s;
      }
      // Each block is taken as full until fewer channels remain: if a block held 256, a count of
      // 600 would be read as 256, 256 and 88. Once the count is reached nothing remains, and a
      // further data record is reported as damage.
      int n = static_cast<int>(count - s.channels.size() < kBlockChannels ? count - s.channels.size() : kBlockChannels);
      if (n <= 0) {
        s.damage = format("record %d: data beyond the %u channels announced", index, count);
        return s;
      }
      size_t at = s.channels.size();
      // Room is made first because decode_block writes straight into the vector. A block that
      // fails therefore leaves its channels in place, next to the damage text.
      s.channels.resize(at + static_cast<size_t>(n));
      BlockError b = decode_block(mode, r.payload(), r.payload_bytes(), s.channels.data() + at, n);
      if (b != BlockError::none) {
        s.damage = format("record %d: %s", index, b == BlockError::short_payload ? "too few channel words" : "bad data compression");
        return s;
      }
      continue;
    }
    describe(r, s);
    if (!s.damage.empty()) return s;
  }
  // The file ended cleanly, but blocks may be absent: 768 channels read under a header announcing
  // 1024 give "768 of 1024 channels present", and those 768 are kept.
  if (!data_header) s.damage = "no data header";
  else if (s.channels.size() != count) s.damage = format("%zu of %u channels present", s.channels.size(), count);
  return s;
}

bool is_record_file(const std::string& bytes) {
  // The pattern contains zero bytes, so it is compared by length and not as a string. Input
  // shorter than eight bytes goes to the text parser.
  return bytes.size() >= 8 && std::memcmp(bytes.data(), "\0\0\0\5\0\0\0\0", 8) == 0;
}

}  // namespace

SpectrumFile inspect_spectrum_file(const std::string& bytes) {
  if (is_record_file(bytes)) {
    // The stream is opened for reading only, so the cast does not lead to a write into the
    // caller's bytes. It reads from them in place and is closed before returning.
    FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    SpectrumFile s = read_records(f);
    std::fclose(f);
    return s;
  }
  SpectrumFile s;
  s.kind = "text";
  TextSpectrum t;
  TextError e = parse_text_spectrum(bytes.data(), bytes.size(), t);
  const TextHeader& h = t.header;
  // With any error other than a bad header the disk, tag and times are still reported, but the
  // channels stay empty: they are copied only when the whole text parsed.
  if (e != TextError::bad_header) {
    s.lines.push_back(format("disk %u, tag %u, channels %u to %u, date %07u, time %06u", h.disk, h.tag, h.first, h.last,
                             h.date, h.time));
    for (auto [name, v] : {std::pair{"disk", h.disk}, std::pair{"tag", h.tag}, std::pair{"first_channel", h.first},
                           std::pair{"last_channel", h.last}, std::pair{"date", h.date}, std::pair{"time", h.time}})
      add_integer(s, name, v);
  }
  if (e != TextError::none) s.damage = text_error_text(e);
  else s.channels = t.values;
  return s;
}

}  // namespace daq
