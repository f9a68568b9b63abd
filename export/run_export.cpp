/*
 * Turns collected run files into one HDF5 file, or the spectra alone into CSV or JSON text.
 * write_run_hdf5 and write_whole_output take the same steps: create the temporary file
 * exclusively, write it, sync it, then hand it to place_output, which gives it the final name or
 * removes it. The sync must come before the final name is given. For HDF5, Writer::whole walks the
 * disks with their spectra and event buffers, and the first failed step stays in Writer::failed
 * for the error message.
 */
#include "export/run_export.h"

#include <fcntl.h>
#include <hdf5.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "store/array_table.h"
#include "web/json.h"

namespace daq {

namespace {

// One HDF5 identifier, closed with its own close function when it goes.
class Handle {
 public:
  // Takes over an id straight from an HDF5 call. A negative id means the call failed; it is kept
  // for ok() to report and is not closed.
  Handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
  ~Handle() {
    if (id_ >= 0) close_(id_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return id_ >= 0; }
  operator hid_t() const { return id_; }

 private:
  hid_t id_;
  herr_t (*close_)(hid_t);
};

// Writing stops at the first failure; its step is kept for the message.
struct Writer {
  std::string failed;

  // Keeps only the first failure and passes ok through, so that it can stand in a condition.
  // Callers may ignore the result of single steps and test failed at the end.
  bool check(bool ok, const std::string& what) {
    if (!ok && failed.empty()) failed = what;
    return ok;
  }

  // A variable-length string, marked UTF-8 unless it is given a text that is not (a file
  // name or a log in a DOS code page): such bytes are kept as they are, as a plain byte string.
  hid_t string_type(const std::string* text = nullptr) {
    hid_t t = H5Tcopy(H5T_C_S1);
    H5Tset_size(t, H5T_VARIABLE);
    H5Tset_cset(t, !text || valid_utf8(*text) ? H5T_CSET_UTF8 : H5T_CSET_ASCII);
    return t;
  }

  bool attribute(hid_t on, const char* name, const std::string& text) {
    Handle type(string_type(&text), H5Tclose);
    Handle space(H5Screate(H5S_SCALAR), H5Sclose);
    Handle a(H5Acreate2(on, name, type, space, H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
    // For a variable-length string HDF5 wants the address of a char pointer, not the characters
    // themselves.
    const char* p = text.c_str();
    return check(a.ok() && H5Awrite(a, type, &p) >= 0, std::string("attribute ") + name);
  }
  bool attribute(hid_t on, const char* name, int64_t v) {
    Handle space(H5Screate(H5S_SCALAR), H5Sclose);
    Handle a(H5Acreate2(on, name, H5T_STD_I64LE, space, H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
    return check(a.ok() && H5Awrite(a, H5T_NATIVE_INT64, &v) >= 0, std::string("attribute ") + name);
  }
  bool attribute(hid_t on, const char* name, double v) {
    Handle space(H5Screate(H5S_SCALAR), H5Sclose);
    Handle a(H5Acreate2(on, name, H5T_IEEE_F64LE, space, H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
    return check(a.ok() && H5Awrite(a, H5T_NATIVE_DOUBLE, &v) >= 0, std::string("attribute ") + name);
  }

  // A 1-D dataset, compressed in chunks (an empty one is stored plain: chunks need a size).
  hid_t dataset(hid_t at, const char* name, hid_t file_type, hid_t memory_type, const void* data, size_t n) {
    const hsize_t dims[1] = {n};
    Handle space(H5Screate_simple(1, dims, nullptr), H5Sclose);
    Handle plist(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
    if (n > 0) {
      // A chunk may not be larger than a dataset of fixed size, so a small one is a single chunk
      // of n. 100000 values make two chunks of 65536, the second partly filled.
      const hsize_t chunk[1] = {n < 65536 ? n : 65536};
      H5Pset_chunk(plist, 1, chunk);
      // Shuffle must be set before deflate, since filters run in the order they are added: it puts
      // the high bytes of the values together, which then compress better.
      H5Pset_shuffle(plist);
      H5Pset_deflate(plist, 4);
    }
    hid_t d = H5Dcreate2(at, name, file_type, space, H5P_DEFAULT, plist, H5P_DEFAULT);
    if (!check(d >= 0, std::string("dataset ") + name)) return -1;
    if (n > 0 && !check(H5Dwrite(d, memory_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, data) >= 0,
                        std::string("dataset ") + name)) {
      H5Dclose(d);
      return -1;
    }
    return d;
  }

  hid_t group(hid_t at, const std::string& name) {
    hid_t g = H5Gcreate2(at, name.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    check(g >= 0, "group " + name);
    return g;
  }

  bool spectrum(hid_t spectra, const ExportSpectrum& s) {
    Handle d(dataset(spectra, s.file.c_str(), H5T_STD_U16LE, H5T_NATIVE_UINT16, s.channels.data(), s.channels.size()),
             H5Dclose);
    if (!d.ok()) return false;
    attribute(d, "format", s.format);
    attribute(d, "source", s.path);
    for (const HeaderField& f : s.header) {
      switch (f.kind) {
        case HeaderField::integer: attribute(d, f.name.c_str(), f.i); break;
        case HeaderField::real: attribute(d, f.name.c_str(), f.f); break;
        case HeaderField::text: attribute(d, f.name.c_str(), f.s); break;
      }
    }
    if (!s.array_name.empty()) attribute(d, "name", s.array_name);
    if (s.type >= 0) attribute(d, "type", static_cast<int64_t>(s.type));
    return failed.empty();
  }

  struct FileRow {
    // Points into the ExportEventFile's own string, so the buffer must stay unchanged until the
    // table is written.
    const char* file;
    uint32_t sequence;
    uint64_t offset;
    uint64_t count;
    uint32_t date;
    uint32_t time;
  };

  bool events(hid_t events_group, const ExportEventBuffer& b) {
    Handle g(group(events_group, b.name), H5Gclose);
    if (!g.ok()) return false;
    size_t total = 0;
    for (const ExportEventFile& f : b.files) total += f.words.size();
    std::vector<uint16_t> words, values;
    std::vector<uint8_t> adcs;
    words.reserve(total);
    std::vector<FileRow> rows;
    for (const ExportEventFile& f : b.files) {
      // words.size() is taken before the file's words are appended, so it is the index of its
      // first word: files of 3 and 5 words get offset 0, count 3 and offset 3, count 5.
      rows.push_back({f.file.c_str(), f.sequence, words.size(), f.words.size(), f.date, f.time});
      words.insert(words.end(), f.words.begin(), f.words.end());
    }
    adcs.resize(total);
    values.resize(total);
    for (size_t i = 0; i < total; ++i) {
      // The word 0x3ABC gives adc 3 and value 0xABC, or 2748. Bit 15 goes into neither and is kept
      // only in words.
      adcs[i] = static_cast<uint8_t>((words[i] >> 12) & 7);
      values[i] = static_cast<uint16_t>(words[i] & 0x0fff);
    }
    Handle w(dataset(g, "words", H5T_STD_U16LE, H5T_NATIVE_UINT16, words.data(), total), H5Dclose);
    Handle a(dataset(g, "adc", H5T_STD_U8LE, H5T_NATIVE_UINT8, adcs.data(), total), H5Dclose);
    Handle v(dataset(g, "value", H5T_STD_U16LE, H5T_NATIVE_UINT16, values.data(), total), H5Dclose);
    if (!w.ok() || !a.ok() || !v.ok()) return false;

    Handle text(string_type(), H5Tclose);
    // HDF5 finds the members by their offsets in the struct, so a new field in FileRow needs its
    // own H5Tinsert to reach the file. The same type serves as file type below.
    Handle memory(H5Tcreate(H5T_COMPOUND, sizeof(FileRow)), H5Tclose);
    H5Tinsert(memory, "file", HOFFSET(FileRow, file), text);
    H5Tinsert(memory, "sequence", HOFFSET(FileRow, sequence), H5T_NATIVE_UINT32);
    H5Tinsert(memory, "offset", HOFFSET(FileRow, offset), H5T_NATIVE_UINT64);
    H5Tinsert(memory, "count", HOFFSET(FileRow, count), H5T_NATIVE_UINT64);
    H5Tinsert(memory, "date", HOFFSET(FileRow, date), H5T_NATIVE_UINT32);
    H5Tinsert(memory, "time", HOFFSET(FileRow, time), H5T_NATIVE_UINT32);
    Handle table(dataset(g, "files", memory, memory, rows.data(), rows.size()), H5Dclose);
    if (!table.ok()) return false;
    attribute(g, "name", b.name);
    return failed.empty();
  }

  bool run_log(hid_t disk, const std::string& text) {
    Handle type(string_type(&text), H5Tclose);
    Handle space(H5Screate(H5S_SCALAR), H5Sclose);
    Handle d(H5Dcreate2(disk, "run_log", type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Dclose);
    const char* p = text.c_str();
    return check(d.ok() && H5Dwrite(d, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, &p) >= 0, "run_log");
  }

  static bool valid_utf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      // n is the number of bytes that must follow the first one; 9 marks a byte that cannot start
      // a character. For C3 A9, C3 >> 5 is 6, so n is 1, and A9 >> 6 is 2, as a following byte
      // requires.
      size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
      if (n == 9 || i + n >= s.size()) return false;
      for (size_t k = 1; k <= n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
      i += n + 1;
    }
    return s.find('\0') == std::string::npos;
  }

  bool whole(hid_t file, const RunFiles& run) {
    attribute(file, "creator", std::string("daqfile export"));
    // Without the cast an int would match the int64_t and double overloads equally well, and the
    // call would not compile.
    attribute(file, "layout_version", static_cast<int64_t>(1));
    for (const auto& [disk, d] : run.disks) {
      Handle g(group(file, disk_group_name(disk)), H5Gclose);
      if (!g.ok()) return false;
      attribute(g, "disk", static_cast<int64_t>(disk));
      Handle spectra(group(g, "spectra"), H5Gclose);
      if (!spectra.ok()) return false;
      for (const ExportSpectrum& s : d.spectra)
        if (!spectrum(spectra, s)) return false;
      Handle events_group(group(g, "events"), H5Gclose);
      if (!events_group.ok()) return false;
      for (const auto& [name, b] : d.events)
        if (!events(events_group, b)) return false;
      if (d.has_run_log && !run_log(g, d.run_log)) return false;
    }
    return failed.empty();
  }
};

// The temporary output on the disk before it takes the final name, as the system's own saves
// do: renamed while its blocks are still in the page cache, a power cut could leave the final
// name on an empty or partial file.
bool sync_to_disk(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  return ::close(fd) == 0 && synced;
}

// The whole temporary output takes the final name. Without replace it is linked there, which
// fails on a file that is already there (the export checks at its start, but a run's export
// can take minutes); where the file system has no links it is renamed after one more look.
bool place_output(const std::string& temporary, const std::string& out, bool replace, std::string& error) {
  int e = 0;
  if (replace) {
    if (std::rename(temporary.c_str(), out.c_str()) != 0) e = errno;
  } else if (::link(temporary.c_str(), out.c_str()) == 0) {
    ::unlink(temporary.c_str());
  } else if (errno == EEXIST) {
    e = EEXIST;
  } else {
    struct stat st;
    // lstat looks at a symbolic link itself, so even a dangling one counts as a file that is
    // there.
    if (::lstat(out.c_str(), &st) == 0) e = EEXIST;
    else if (std::rename(temporary.c_str(), out.c_str()) != 0) e = errno;
  }
  if (!e) return true;
  error = e == EEXIST ? out + " appeared while it was written; give -f to replace it"
                      : "cannot rename " + temporary + " to " + out + ": " + std::strerror(e);
  std::remove(temporary.c_str());
  return false;
}

}  // namespace

std::string temporary_output_name(const std::string& out) {
  // The name is beside out, so that link and rename stay in one folder. The process id keeps two
  // exports to the same name apart: run.h5 in process 1234 is written as run.h5.part1234.
  return out + ".part" + std::to_string(static_cast<long>(getpid()));
}

bool write_run_hdf5(const RunFiles& run, const std::string& out, std::string& error, bool replace) {
  // Done once per process. HDF5 would otherwise print its own error stack on stderr; failures are
  // reported through error instead.
  static const bool quiet = [] { return H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr) >= 0; }();
  (void)quiet;
  const std::string temporary = temporary_output_name(out);
  Writer w;
  bool written = false;
  {
    // H5F_ACC_EXCL fails when the name exists. The early return leaves such a file alone, as it
    // was not made here.
    hid_t f = H5Fcreate(temporary.c_str(), H5F_ACC_EXCL, H5P_DEFAULT, H5P_DEFAULT);
    if (f < 0) {
      error = "cannot create " + temporary;
      return false;
    }
    written = w.whole(f, run);
    // H5Fclose stands first so that it runs after a failed write as well. It writes out what HDF5
    // still holds, so its own failure counts, and the sync can only come after it.
    written = H5Fclose(f) >= 0 && written;
    if (written && !sync_to_disk(temporary)) w.check(false, std::string("sync: ") + std::strerror(errno));
    written = written && w.failed.empty();
  }
  if (!written) {
    error = "cannot write " + temporary + (w.failed.empty() ? "" : " (" + w.failed + ")");
    std::remove(temporary.c_str());
    return false;
  }
  return place_output(temporary, out, replace, error);
}

std::string run_spectra_csv(const RunFiles& run) {
  std::vector<const ExportSpectrum*> columns;
  std::string out = "channel";
  // The longest spectrum sets the number of rows: with 512 and 1024 channels there are 1024, and
  // the first column is empty from channel 512 on. Without spectra only the heading line remains.
  size_t rows = 0;
  for (const auto& [disk, d] : run.disks)
    for (const ExportSpectrum& s : d.spectra) {
      columns.push_back(&s);
      out += ',';
      out += disk_group_name(disk) + "/" + s.file;
      rows = std::max(rows, s.channels.size());
    }
  out += '\n';
  char b[16];
  for (size_t c = 0; c < rows; ++c) {
    out += std::to_string(c);
    for (const ExportSpectrum* s : columns) {
      out += ',';
      if (c < s->channels.size()) {
        std::snprintf(b, sizeof b, "%u", s->channels[c]);
        out += b;
      }
    }
    out += '\n';
  }
  return out;
}

std::string run_spectra_json(const RunFiles& run) {
  JsonWriter j;
  j.begin_object().key("spectra").begin_array();
  for (const auto& [disk, d] : run.disks)
    for (const ExportSpectrum& s : d.spectra) {
      const int32_t n = static_cast<int32_t>(s.channels.size());
      j.begin_object();
      if (!s.array_name.empty()) j.key("name").value(s.array_name);
      if (s.type >= 0) j.key("type").value(s.type);
      // stop is the last channel, not one past it: 512 channels give 0 to 511, and an empty
      // spectrum gives -1.
      j.key("length").value(n).key("start").value(0).key("stop").value(n - 1);
      j.key("channels").counts(s.channels.data(), n);
      // The type alone is not enough: the rows are read from 64 * y, up to channel 4095, so the
      // length must be exactly 4096. Row 1 holds channels 64 to 127.
      if (s.type == kSpectrum2D && n == 64 * 64) {
        j.key("matrix").begin_array();
        for (int y = 0; y < 64; ++y) j.counts(s.channels.data() + 64 * y, 64);
        j.end_array();
      }
      j.key("disk").value(disk).key("file").value(s.file).key("format").value(s.format);
      j.end_object();
    }
  j.end_array().end_object();
  std::string text = j.take();
  text += '\n';
  return text;
}

bool write_whole_output(const std::string& out, const std::string& text, std::string& error, bool replace) {
  const std::string temporary = temporary_output_name(out);
  FILE* f = std::fopen(temporary.c_str(), "wbx");
  if (!f) {
    error = "cannot create " + temporary + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fflush hands the C library's buffer to the system; without it fsync would miss whatever is
  // still held there.
  ok = std::fflush(f) == 0 && ok;
  ok = ok && ::fsync(fileno(f)) == 0;
  // fclose may change errno, so the reason is kept before it.
  const int saved = errno;
  ok = std::fclose(f) == 0 && ok;
  if (ok) return place_output(temporary, out, replace, error);
  error = "cannot write " + out + ": " + std::strerror(saved);
  std::remove(temporary.c_str());
  return false;
}

}  // namespace daq
