#include "export/run_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "files/text_spectrum.h"

namespace daq {

namespace {

namespace fs = std::filesystem;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

enum class FileKind { none, spectrum, event, run_log };

FileKind kind_of(const std::string& name) {
  const std::string n = lower(name);
  if (n == "daq.log") return FileKind::run_log;
  const size_t dot = n.rfind('.');
  if (dot == std::string::npos || dot == 0) return FileKind::none;
  const std::string ext = n.substr(dot + 1);
  if (ext == "dat" || ext == "rbs" || ext == "cdf") return FileKind::spectrum;
  if (ext.size() == 3 && std::all_of(ext.begin(), ext.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return FileKind::event;
  return FileKind::none;
}

// The disk of a folder named dskNNNN or evtNNNN (any case), else -1.
int folder_disk(const fs::path& file) {
  const std::string folder = lower(file.parent_path().filename().string());
  if (folder.size() < 4 || folder.size() > 8 || (folder.compare(0, 3, "dsk") != 0 && folder.compare(0, 3, "evt") != 0))
    return -1;
  int disk = 0;
  for (size_t i = 3; i < folder.size(); ++i) {
    if (folder[i] < '0' || folder[i] > '9') return -1;
    disk = disk * 10 + (folder[i] - '0');
  }
  return disk;
}

const HeaderField* field(const std::vector<HeaderField>& header, const char* name) {
  for (const HeaderField& f : header)
    if (f.name == name) return &f;
  return nullptr;
}

// The disk a spectrum file's own header names: the disk field of a text or compressed file,
// the "NNNN/tagNNNN" identifier of a RUMP file.
int header_disk(const SpectrumFile& s) {
  const HeaderField* f = field(s.fields, "disk");
  if (f && f->kind == HeaderField::integer) return static_cast<int>(f->i);
  f = field(s.fields, "identifier");
  if (f && f->kind == HeaderField::text) {
    int disk = 0, digits = 0;
    for (char c : f->s) {
      if (c < '0' || c > '9') break;
      disk = disk * 10 + (c - '0');
      if (++digits > 4) return 0;
    }
    if (digits > 0) return disk;
  }
  return 0;
}

// An event file: the text spectrum format, values in "%08u" or, when the program's hex flag
// was set, "%04x" with nothing between them. The first line of values tells which: ten (or,
// in a short file, all) values of eight or of four characters.
bool read_event_file(const std::string& bytes, ExportEventFile& out, TextHeader& header, std::string& damage) {
  TextSpectrum t;
  TextError e = parse_text_spectrum(bytes.data(), bytes.size(), t);
  header = t.header;
  if (e == TextError::bad_header || e == TextError::bad_range || e == TextError::too_long) {
    damage = text_error_text(e);
    return false;
  }
  const size_t count = t.header.last - t.header.first + 1;
  size_t at = bytes.find('\n');
  if (at == std::string::npos) {
    damage = text_error_text(TextError::too_few_values);
    return false;
  }
  ++at;
  size_t line_end = bytes.find('\n', at);
  if (line_end == std::string::npos) line_end = bytes.size();
  size_t line = line_end - at;
  if (line > 0 && bytes[at + line - 1] == '\r') --line;
  const size_t on_line = std::min<size_t>(count, 10);
  out.hex = line == 4 * on_line && line != 8 * on_line;
  if (!out.hex) {
    if (e != TextError::none) {
      damage = text_error_text(e);
      return false;
    }
    out.words.assign(t.values.begin(), t.values.end());
  } else {
    out.words.clear();
    out.words.reserve(count);
    const char* p = bytes.data() + at;
    const char* end = bytes.data() + bytes.size();
    for (size_t i = 0; i < count; ++i) {
      while (p < end && (*p == '\n' || *p == '\r' || *p == ' ')) ++p;
      if (end - p < 4) {
        damage = "fewer event words than the header announces";
        return false;
      }
      unsigned v = 0;
      for (int k = 0; k < 4; ++k, ++p) {
        const int c = std::tolower(static_cast<unsigned char>(*p));
        if (c >= '0' && c <= '9') v = v * 16 + static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') v = v * 16 + static_cast<unsigned>(c - 'a' + 10);
        else {
          damage = "an event word is not four hexadecimal digits";
          return false;
        }
      }
      out.words.push_back(static_cast<uint16_t>(v));
    }
  }
  // Word 0 is the count of the event words that follow it.
  if (out.words.empty() || out.words[0] != out.words.size() - 1) {
    damage = "the count word does not match the number of event words";
    return false;
  }
  out.words.erase(out.words.begin());
  return true;
}

// The array names the run log gives the files "save" wrote: "Saving NAME as file PATH."
std::map<std::string, std::string> saved_names(const std::string& log) {
  std::map<std::string, std::string> names;
  static const std::string kSaving = "Saving ";
  static const std::string kAs = " as file ";
  for (size_t at = log.find(kSaving); at != std::string::npos; at = log.find(kSaving, at + 1)) {
    const size_t as = log.find(kAs, at);
    const size_t eol = log.find('\n', at);
    if (as == std::string::npos || (eol != std::string::npos && as > eol)) continue;
    const std::string name = log.substr(at + kSaving.size(), as - at - kSaving.size());
    size_t path_end = eol == std::string::npos ? log.size() : eol;
    std::string path = log.substr(as + kAs.size(), path_end - as - kAs.size());
    while (!path.empty() && (path.back() == '\r' || path.back() == '.')) path.pop_back();
    const size_t slash = path.find_last_of("\\/");
    if (name.empty() || name.find(' ') != std::string::npos) continue;
    names[lower(slash == std::string::npos ? path : path.substr(slash + 1))] = name;
  }
  return names;
}

class Collector {
 public:
  RunFiles run;

  void add_path(const std::string& given) {
    std::error_code ec;
    const fs::path p(given);
    const fs::file_status st = fs::status(p, ec);
    if (ec || !fs::exists(st)) {
      skip(given, ec ? ec.message() : "no such file or folder");
      return;
    }
    if (!fs::is_directory(st)) {
      add_file(p, true);
      return;
    }
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file(ec)) files.push_back(it->path());
    if (ec) skip(given, ec.message());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) add_file(f, false);
  }

  // Names, tags and sequence order, once every file is in.
  void finish() {
    for (auto& [disk, d] : run.disks) {
      std::sort(d.spectra.begin(), d.spectra.end(),
                [](const ExportSpectrum& a, const ExportSpectrum& b) { return a.file < b.file; });
      if (d.has_run_log) {
        const std::map<std::string, std::string> names = saved_names(d.run_log);
        for (ExportSpectrum& s : d.spectra) {
          auto it = names.find(lower(s.file));
          if (it != names.end()) s.array_name = it->second;
        }
      }
      for (auto& [name, buffer] : d.events)
        std::stable_sort(buffer.files.begin(), buffer.files.end(),
                         [](const ExportEventFile& a, const ExportEventFile& b) { return a.sequence < b.sequence; });
    }
  }

 private:
  std::set<fs::path> seen_;
  std::map<std::pair<int, std::string>, std::string> spectrum_names_;  // (disk, lower name) -> path
  std::map<std::pair<int, std::string>, std::string> event_names_;

  void skip(const std::string& path, const std::string& reason) { run.skipped.push_back(path + ": " + reason); }

  void add_file(const fs::path& p, bool named) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(p, ec);
    if (ec) canonical = p;
    if (!seen_.insert(canonical).second) return;  // given twice (a folder and a file in it)
    const std::string path = p.string();
    const std::string name = p.filename().string();
    const FileKind kind = kind_of(name);
    if (kind == FileKind::none) {
      if (named) skip(path, "not a spectrum file (.dat, .rbs, .cdf), an event file (NAME.NNN) or a run log");
      return;
    }
    std::string bytes;
    errno = 0;
    const size_t limit = kMaxTextFileBytes;
    if (!read_whole_file(path, bytes, limit + 1)) {
      skip(path, std::string("cannot be read: ") + std::strerror(errno ? errno : EIO));
      return;
    }
    if (bytes.size() > limit) {
      skip(path, "larger than any file the system writes");
      return;
    }
    const int disk = folder_disk(p);
    switch (kind) {
      case FileKind::run_log:
        if (disk < 0) {
          if (named) skip(path, "a run log outside a dskNNNN folder belongs to no disk");
          return;
        }
        run.disks[disk].has_run_log = true;
        run.disks[disk].run_log = bytes;
        return;
      case FileKind::spectrum: add_spectrum(path, name, disk, bytes); return;
      case FileKind::event: add_event(path, name, disk, bytes); return;
      case FileKind::none: return;
    }
  }

  void add_spectrum(const std::string& path, const std::string& name, int disk, const std::string& bytes,
                    int type = -1) {
    SpectrumFile s = inspect_spectrum_file(bytes);
    if (!s.damage.empty()) {
      skip(path, "damaged: " + s.damage);
      return;
    }
    if (disk < 0) disk = header_disk(s);
    if (!claim(spectrum_names_, disk, name, path)) return;
    ExportSpectrum e;
    e.file = name;
    e.path = path;
    e.format = s.kind;
    e.header = std::move(s.fields);
    e.type = s.kind == "RUMP" ? 5 : type;
    if (type >= 0) e.array_name = name.substr(0, name.rfind('.'));  // an auxiliary array's file is named after it
    e.channels = std::move(s.channels);
    run.disks[disk].spectra.push_back(std::move(e));
  }

  void add_event(const std::string& path, const std::string& name, int disk, const std::string& bytes) {
    ExportEventFile f;
    TextHeader h;
    std::string damage;
    // An auxiliary array's file (type 6 or 7 in the header) is a spectrum saved beside the buffers.
    TextSpectrum probe;
    TextError e = parse_text_spectrum(bytes.data(), bytes.size(), probe);
    if (e != TextError::bad_header && (probe.header.tag == 6 || probe.header.tag == 7)) {
      add_spectrum(path, name, disk, bytes, static_cast<int>(probe.header.tag));
      return;
    }
    if (!read_event_file(bytes, f, h, damage)) {
      skip(path, "damaged: " + damage);
      return;
    }
    if (disk < 0) disk = static_cast<int>(h.disk);
    if (!claim(event_names_, disk, name, path)) return;
    f.file = name;
    f.path = path;
    f.sequence = h.tag;
    f.date = h.date;
    f.time = h.time;
    const std::string buffer = name.substr(0, name.rfind('.'));
    ExportEventBuffer& b = run.disks[disk].events[buffer];
    b.name = buffer;
    for (const ExportEventFile& other : b.files)
      if (other.sequence == f.sequence) {
        skip(path, "holds sequence number " + std::to_string(f.sequence) + " of buffer " + buffer + ", as " +
                       other.path + " does");
        return;
      }
    b.files.push_back(std::move(f));
  }

  // One name per disk: two files whose names differ only in case, or the same name from two
  // folders, cannot both be exported.
  bool claim(std::map<std::pair<int, std::string>, std::string>& names, int disk, const std::string& name,
             const std::string& path) {
    auto [it, fresh] = names.emplace(std::pair{disk, lower(name)}, path);
    if (!fresh) skip(path, "disk " + std::to_string(disk) + " already has " + it->second + " under that name");
    return fresh;
  }
};

}  // namespace

std::string disk_group_name(int disk) {
  char b[32];
  std::snprintf(b, sizeof b, "dsk%04d", disk);
  return b;
}

RunFiles collect_run_files(const std::vector<std::string>& paths) {
  Collector c;
  for (const std::string& p : paths) c.add_path(p);
  c.finish();
  return std::move(c.run);
}

}  // namespace daq
