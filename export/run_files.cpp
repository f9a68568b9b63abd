#include "export/run_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "files/text_spectrum.h"
#include "platform/event_words.h"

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

// The reader's messages start with the path, which the skip report gives already.
std::string strip_path(const std::string& message, const std::string& path) {
  return message.compare(0, path.size(), path) == 0 && message.size() > path.size() ? message.substr(path.size() + 1)
                                                                                      : message;
}

const HeaderField* field(const std::vector<HeaderField>& header, const char* name) {
  for (const HeaderField& f : header)
    if (f.name == name) return &f;
  return nullptr;
}

// Disks are numbered 0 to 9999.
constexpr int64_t kLastDisk = 9999;

// The disk a spectrum file's own header names: the disk field of a text or compressed file,
// the "NNNN/tagNNNN" identifier of a RUMP file; -1 for a number no disk has.
int header_disk(const SpectrumFile& s) {
  const HeaderField* f = field(s.fields, "disk");
  if (f && f->kind == HeaderField::integer) return f->i <= kLastDisk ? static_cast<int>(f->i) : -1;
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

// Whether an event file's first line of values holds fields of four characters (the hex
// form) rather than eight: the file does not say which form it was written in, and a line of
// ten (or, in a short file, all) fields tells it.
WordForm guess_word_form(const std::string& bytes, uint32_t count) {
  const size_t start = bytes.find('\n');
  if (start == std::string::npos) return WordForm::kDecimal;
  size_t end = bytes.find('\n', start + 1);
  if (end == std::string::npos) end = bytes.size();
  size_t line = end - start - 1;
  if (line > 0 && bytes[end - 1] == '\r') --line;
  const size_t fields = std::min<size_t>(size_t{count} + 1, 10);
  return line == 4 * fields ? WordForm::kHex : WordForm::kDecimal;
}

bool read_event_words(const std::string& path, const std::string& bytes, WordForm form, EventFileHeader& header,
                      std::vector<uint16_t>& words, std::string& error) {
  EventWordReader r;
  if (!r.open_text(path, bytes.data(), bytes.size(), form)) {
    error = r.error();
    return false;
  }
  header = r.header();
  if (!r.read_all(words)) {
    error = r.error();
    return false;
  }
  return true;
}

// An event file in either form: the form its first line shows, else the other.
bool read_event_file(const std::string& path, const std::string& bytes, ExportEventFile& out,
                     EventFileHeader& header, std::string& error) {
  TextSpectrum probe;
  parse_text_spectrum(bytes.data(), bytes.size(), probe);
  const WordForm first = guess_word_form(bytes, probe.header.last);
  if (read_event_words(path, bytes, first, header, out.words, error)) {
    out.hex = first == WordForm::kHex;
    return true;
  }
  std::string other_error;
  const WordForm other = first == WordForm::kHex ? WordForm::kDecimal : WordForm::kHex;
  if (!read_event_words(path, bytes, other, header, out.words, other_error)) return false;
  error.clear();
  out.hex = other == WordForm::kHex;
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
      // A FIFO or a device would be waited on or read without end (a folder's walk passes
      // them over too).
      if (!fs::is_regular_file(st)) skip(given, "not a file");
      else add_file(p, true);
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
    if (disk < 0 && (disk = header_disk(s)) < 0) {
      skip(path, "its header names a disk above 9999, and its folder names none");
      return;
    }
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
    EventFileHeader h;
    std::string damage;
    // An auxiliary array's file (type 6 or 7 in the header) is a spectrum saved beside the buffers.
    TextSpectrum probe;
    TextError e = parse_text_spectrum(bytes.data(), bytes.size(), probe);
    if (e != TextError::bad_header && (probe.header.tag == 6 || probe.header.tag == 7)) {
      add_spectrum(path, name, disk, bytes, static_cast<int>(probe.header.tag));
      return;
    }
    if (!read_event_file(path, bytes, f, h, damage)) {
      skip(path, "damaged: " + strip_path(damage, path));
      return;
    }
    if (disk < 0) {
      if (h.disk > kLastDisk) {
        skip(path, "its header names a disk above 9999, and its folder names none");
        return;
      }
      disk = static_cast<int>(h.disk);
    }
    // A hand-made file without the header's numbers has its sequence number in its name.
    if (!h.numbers) h.sequence = static_cast<uint32_t>(std::stoul(name.substr(name.rfind('.') + 1)));
    if (!claim(event_names_, disk, name, path)) return;
    f.file = name;
    f.path = path;
    f.sequence = h.sequence;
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
