// The commands that file spectra under disk and tag numbers: disk, tag, save, write, and get
// (also reached as read).
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "app/daq.h"
#include "files/file_names.h"
#include "files/files.h"
#include "files/rump_file.h"
#include "files/rump_format.h"
#include "files/rump_read.h"
#include "files/run_log.h"
#include "files/safe_file.h"
#include "files/text_spectrum.h"
#include "lang/waits.h"
#include "platform/paths.h"
#include "platform/dos_text.h"
#include "store/array_marks.h"
#include "platform/peer_file.h"

namespace daq {

namespace {

inline constexpr int kMaxDisk = 9999;

bool is_end(int kind) { return kind == T_EOL || kind == T_EOF; }

// The same failure written to the run log as well.
int fail_logged(Daq& d, RunLog& log, int number, const char* fmt, const char* arg = "") {
  log.printf(fmt, arg);
  return command_fail(d, number, fmt, arg);
}

// The disk and tag a command files under, and how far the tag advances after it. The
// increment is unset (-1) until "disk", "tag" (which make it 0) or "incr" sets it.
struct TagChoice {
  int disk;
  int tag;
  int increment = -1;
  void numbered() {
    if (increment < 0) increment = 0;
  }
  int16_t advanced(int16_t current) const { return static_cast<int16_t>(current + (increment < 0 ? 1 : increment)); }
};

// ---- disk, tag ----

void make_directory(Daq& d, const HostPath& found) {
  if (!found.ok()) {
    report_clash(d.out(), "disk", found);
    return;
  }
  const std::string& path = found.path;
  if (mkdir(path.c_str(), 0777) == 0) {
    std::fprintf(d.out(), "\nDirectory %s created", path.c_str());
    return;
  }
  int e = errno;
  struct stat st;
  if (e == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fprintf(d.out(), "\nDirectory %s already exists", path.c_str());
    return;
  }
  std::fprintf(d.out(), "\nERROR(disk): Cannot create directory %s", path.c_str());
  report_system_error(d.out(), e);
}

int disk_command(Daq& d) {
  char buf[kTokenChars + 1];
  if (next_operand(d, buf) == T_INTEGER) {
    int32_t n = token_integer(buf);
    if (n >= 0 && n <= kMaxDisk) {
      d.files.current_disk = static_cast<int16_t>(n);
      make_directory(d, disk_dir(n));
      make_directory(d, event_dir(n));
    }
  }
  std::fprintf(d.out(), "\nDISK = %i", d.files.current_disk);
  skip_to_eol(d);
  return 0;
}

int tag_command(Daq& d) {
  char buf[kTokenChars + 1];
  if (next_operand(d, buf) == T_INTEGER) d.files.current_tag = static_cast<int16_t>(token_integer(buf));
  std::fprintf(d.out(), "\nTAG = %i", d.files.current_tag);
  skip_to_eol(d);
  return 0;
}

// ---- save ----

// The date text of a RUMP header: "Tue Dec 22 10:21:15 2026" and a newline.
void rump_date(const std::tm& t, char (&field)[80]) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::snprintf(field, sizeof field, "%s %s %02d %02d:%02d:%02d %4d\n", kDays[t.tm_wday % 7], kMonths[t.tm_mon % 12],
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
}

// A file not written whole: the system's reason; the file is not in place, nothing advances.
int bad_write(Daq& d, const char* command, int number, const SafeFile& out) {
  int e = out.error() ? out.error() : EIO;
  std::fprintf(d.out(), "\nERROR(%s): Bad write to %s", command, out.path().c_str());
  std::fprintf(d.out(), "\n             Error %d (%s)\n", e, peer_error_text(e));
  skip_to_eol(d);
  return number;
}

// Puts a written RUMP or compressed file in place: 0, or 5 after a failure it has reported.
int commit_binary(Daq& d, const char* command, int written, SafeFile& out) {
  if (written == 0 && out.commit()) return 0;
  // The records that failed have said so; the last ones fail only when they are flushed.
  if (written == 0) std::fputs("ERROR: Bad write to disk file\n", d.console_out());
  out.abandon();
  return bad_write(d, command, 5, out);
}

// A clash already named (by the run log, in the same folder) is not named again.
void report_clash_once(Daq& d, const char* who, const HostPath& found, const std::string& reported) {
  if (found.clash != reported) report_clash(d.out(), who, found);
}

int save_rump(Daq& d, int index, const std::string& reported) {
  ArrayDescriptor& a = d.store.array_table[index];
  Files& files = d.files;
  if (!a.rump_header && !allocate_rump_header(a)) return command_fail(d, 12, "\nERROR(get): Not enough memory rump header.\n");
  RumpHeader& h = *a.rump_header;
  char text[80];
  std::snprintf(text, sizeof text, "%04d/tag%04d", files.current_disk, files.current_tag);
  copy_header_text(h.identifier, text);
  rump_date(wall_clock(d), h.date);
  copy_header_text(h.ltct, "not implimented");
  std::snprintf(text, sizeof text, "tag%04d.rbs", files.current_tag);
  copy_header_text(h.filename, text);
  HostPath found = tag_path(files.current_disk, files.current_tag, ".rbs");
  if (!found.ok()) {
    report_clash_once(d, "save", found, reported);
    skip_to_eol(d);
    return 1;
  }
  const std::string& path = found.path;
  if (path_exists(path)) return command_fail(d, 3, "\nERROR(save): File %s already exists.\n", path.c_str());
  SafeFile out(&d.platform);
  if (!out.open(path)) {
    if (out.error() == EEXIST) return command_fail(d, 3, "\nERROR(save): File %s already exists.\n", path.c_str());
    std::fprintf(d.out(), "\nERROR(save): invalid path %s.\n", path.c_str());
    report_system_error(d.out(), out.error());
    skip_to_eol(d);
    return 1;
  }
  std::fprintf(d.out(), "\nSaving %s as file %s.\n", a.name, path.c_str());
  if (int failure = commit_binary(d, "save", write_rump_file(d, index, out.file()), out)) return failure;
  // Only a file safely in place uses up its tag.
  files.current_tag++;
  mark_saved(a);
  skip_to_eol(d);
  return 0;
}

int save_text(Daq& d, RunLog& log, ArrayDescriptor& a, const TagChoice& choice) {
  bool keyboard = d.interp.level == 0;
  HostPath found = tag_path(choice.disk, choice.tag, ".dat");
  const std::string& path = found.path;
  if (!found.ok()) {
    report_clash_once(d, "save", found, log.found().clash);
    log.printf("\nERROR(save): Names %s differ only in case.\n", found.clash.c_str());
    skip_to_eol(d);
    return 4;
  }
  if (keyboard) std::fprintf(d.out(), "\nSaving %s as file %s.", a.name, path.c_str());
  log.printf("\nSaving %s as file %s.", a.name, path.c_str());
  if (path_exists(path)) return fail_logged(d, log, 3, "\nERROR(save): File %s already exists.\n", path.c_str());
  SafeFile out(&d.platform);
  if (!out.open(path)) {
    int e = out.error();
    if (e == EEXIST) return fail_logged(d, log, 3, "\nERROR(save): File %s already exists.\n", path.c_str());
    log.printf("\nERROR(save): Cannot open %s", path.c_str());
    std::fprintf(d.out(), "\nERROR(save): Cannot open %s", path.c_str());
    report_system_error(d.out(), e);
    skip_to_eol(d);
    return 4;
  }
  std::tm now = wall_clock(d);
  if (keyboard) std::fprintf(d.out(), "\nDEBUG(save) time %02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
  log.printf("\nDEBUG(save) time %02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
  int32_t count = a.data ? a.length : 0;
  // The header's numbers are the 16-bit values the DOS program wrote.
  write_text_header(out.file(), {static_cast<uint16_t>(choice.disk), static_cast<uint16_t>(choice.tag), 0,
                                 static_cast<uint32_t>(count - 1), stamp_date(now), stamp_time(now)});
  write_text_values(out.file(), a.data, count);
  if (!out.commit()) {
    if (out.error() == EEXIST) return fail_logged(d, log, 3, "\nERROR(save): File %s already exists.\n", path.c_str());
    log.printf("\nERROR(save): Bad write to %s: %s\n", path.c_str(), peer_error_text(out.error()));
    return bad_write(d, "save", 7, out);
  }
  d.files.current_tag = choice.advanced(d.files.current_tag);
  mark_saved(a);
  skip_to_eol(d);
  return 0;
}

int save_command(Daq& d) {
  char buf[kTokenChars + 1];
  char name[kTokenChars + 1];
  if (next_operand(d, name) != T_NAME) return command_fail(d, 1, "\nERROR(save): Need file name to save.");
  RunLog log(d.files.current_disk, d.out());
  if (!log.is_open()) warn_no_run_log(d.out(), log);
  if (!std::strcmp(name, "*")) {
    std::fputs("\nSaving all event files...\n", d.out());
    log.printf("\nSaving all event files...\n");
    log.close();
    int result = evsave(d);
    skip_to_eol(d);
    return result;
  }
  int index = find_array(d.store, name);
  if (index < 0) return fail_logged(d, log, 2, "\nERROR(save): File %s not defined.", name);

  TagChoice choice{d.files.current_disk, d.files.current_tag};
  for (int kind = next_operand(d, buf); !is_end(kind); kind = next_operand(d, buf)) {
    if (kind != T_NAME) return fail_logged(d, log, 3, "\nERROR(save): Bad option '%s'\n", buf);
    if (!std::strcmp(buf, "disk")) {
      if (next_operand(d, buf) != T_INTEGER) return fail_logged(d, log, 4, "\nERROR(save): Bad disk number '%s'\n", buf);
      choice.disk = token_integer(buf);
      choice.numbered();
    } else if (!std::strcmp(buf, "tag")) {
      if (next_operand(d, buf) != T_INTEGER) return fail_logged(d, log, 5, "\nERROR(save): Bad tag number '%s'\n", buf);
      choice.tag = token_integer(buf);
      choice.numbered();
    } else if (!std::strcmp(buf, "incr")) {
      if (next_operand(d, buf) != T_INTEGER)
        return fail_logged(d, log, 5, "\nERROR(save): Bad tag number increment '%s'\n", buf);
      int32_t n = token_integer(buf);
      if (n < 0) {
        log.printf("\nERROR(save): Bad tag number increment '%s'\n", buf);
        return command_fail(d, 6, "\nERROR(save) bad tag number increment '%s'\n", buf);
      }
      choice.increment = n;
    } else {
      return fail_logged(d, log, 6, "\nERROR(save): Bad option '%s'\n", buf);
    }
  }
  if (d.store.array_table[index].type == kRump) {
    log.close();
    return save_rump(d, index, log.found().clash);  // files under the current disk and tag, whatever was given
  }
  return save_text(d, log, d.store.array_table[index], choice);
}

// ---- write ----

// Asks whether to overwrite, from the keyboard; the end of input is a no. On a terminal a
// key answers; piped input answers with its next line, and only a line that holds y or Y
// (blanks around it aside) is a yes.
bool operator_says_yes(Daq& d) {
  Console& console = d.platform.console;
  if (!console.terminal()) {
    // The rest of the command's own line is not the answer.
    if (d.interp.current_input == &console) skip_to_eol(d);
    std::string line;
    if (!console_line(d, line)) return false;
    size_t first = line.find_first_not_of(" \t\r");
    size_t last = line.find_last_not_of(" \t\r");
    return first != std::string::npos && first == last && (line[first] == 'y' || line[first] == 'Y');
  }
  for (;;) {
    int key = console_key(d);
    if (key < 0) return false;
    int c = std::toupper(key & 0xFF);
    if (c == 'Y') return true;
    if (c == 'N') return false;
  }
}

int write_command(Daq& d) {
  char name[kTokenChars + 1];
  char buf[kTokenChars + 1];
  if (next_operand(d, name) != T_NAME) return command_fail(d, 1, "\nERROR(write): Need file name to save.");
  int index = find_array(d.store, name);
  if (index < 0) return command_fail(d, 2, "\nERROR(write): File %s not defined.", name);
  if (next_operand(d, buf) != T_NAME) return command_fail(d, 3, "\nERROR(write): Need a path and filename for Write.");
  ArrayDescriptor& a = d.store.array_table[index];
  std::string given = buf;
  if (!has_extension(buf)) given += a.type == kRump ? ".rbs" : ".cdf";
  HostPath found = host_path(given);
  if (!found.ok()) {
    report_clash(d.out(), "write", found);
    skip_to_eol(d);
    return 1;
  }
  const std::string& path = found.path;
  if (a.type == kRump) {
    if (!a.rump_header && !allocate_rump_header(a))
      return command_fail(d, 12, "\nERROR(get): Not enough memory rump header.\n");
    rump_date(wall_clock(d), a.rump_header->date);
    copy_header_text(a.rump_header->filename, path.c_str());
  }
  bool overwrite = path_exists(path);
  if (overwrite) {
    std::fprintf(d.out(), "\nERROR(write): File %s already exists.\n", path.c_str());
    std::fputs("\nOverwrite Existing File? (Y|N)", d.out());
    if (!operator_says_yes(d)) {
      skip_to_eol(d);
      return 4;
    }
  }
  SafeFile out(&d.platform);
  if (!out.open(path, overwrite)) {
    std::fprintf(d.out(), "\nERROR(write): invalid path %s.\n", path.c_str());
    report_system_error(d.out(), out.error());
    skip_to_eol(d);
    return 1;
  }
  std::fprintf(d.out(), "\nSaving %s as file %s.\n", name, path.c_str());
  int result = commit_binary(d, "write", write_rump_file(d, index, out.file()), out);
  if (result == 0) mark_saved(a);
  skip_to_eol(d);
  return result;
}

// ---- get, read ----

// After a whole read into the array of that name: it is as its file holds it.
void mark_read(Daq& d, const char* name) {
  int index = find_array(d.store, name);
  if (index >= 0) mark_saved(d.store.array_table[index]);
}

// A failed read of a binary file: the reader has said why.
inline constexpr int kBinaryReadFailed = 15;

int read_binary(Daq& d, const char* name, const std::string& path, bool may_replace) {
  int result = read_rump_file(d, name, path.c_str(), may_replace);
  if (result == kNotBinary) return kNotBinary;
  // A failed read changes no array.
  if (result == 0) mark_read(d, name);
  skip_to_eol(d);
  if (result == kArrayExists) return 2;
  return result == 0 ? 0 : kBinaryReadFailed;
}

// Fills an array from a text file that has been read and checked.
int store_text_spectrum(Daq& d, const char* name, int index, bool replace, uint16_t type, const std::string& path,
                        const TextSpectrum& file) {
  Store& s = d.store;
  int32_t count = static_cast<int32_t>(file.values.size());
  if (index >= 0 && replace) {
    ArrayDescriptor& a = s.array_table[index];
    if (a.length != count || !a.data) return command_fail(d, 14, "\nERROR(get): File must be same length to replace.\n");
    std::memcpy(a.data, file.values.data(), file.values.size() * 2);
    return 0;
  }
  if (index >= 0) {
    // A RUMP-type array of that name: its channels (and length) come from the file, its
    // header stays, so there is never a second array of one name.
    ArrayDescriptor& a = s.array_table[index];
    if (a.length != count || !a.data) {
      ArrayDescriptor fresh;
      if (!allocate_channels(fresh, count)) return command_fail(d, 13, "\nERROR(get): Not enough memory.\n");
      a.storage = std::move(fresh.storage);
      a.data = a.storage.get();
      a.length = count;
    }
    std::memcpy(a.data, file.values.data(), file.values.size() * 2);
    return 0;
  }
  if (s.array_count >= kMaxArrays) return command_fail(d, 11, "\nERROR(get): Too many arrays defined.\n");
  ArrayDescriptor& a = s.array_table[s.array_count];
  release_array(a);
  set_array_name(a, name);
  reset_array_settings(a, count);
  a.lld = a.offset = static_cast<uint16_t>(file.header.first);
  a.type = type;
  if (!allocate_channels(a, count)) {
    a.name[0] = '\0';
    return command_fail(d, 13, "\nERROR(get): Not enough memory.\n");
  }
  // A RUMP-type array always carries its header.
  if (type == kRump) {
    if (!allocate_rump_header(a)) {
      release_array(a);
      return command_fail(d, 12, "\nERROR(get): Not enough memory rump header.\n");
    }
    copy_header_text(a.rump_header->filename, path.c_str());
  }
  std::memcpy(a.data, file.values.data(), file.values.size() * 2);
  s.array_count++;
  return 0;
}

int get_command(Daq& d) {
  char name[kTokenChars + 1];
  char buf[kTokenChars + 1];
  if (next_operand(d, name) != T_NAME) return command_fail(d, 1, "\nERROR(get): Need file name to get.");
  // A longer name would be stored cut and never found again, so each get would add an array.
  if (std::strlen(name) > kArrayNameChars) {
    name[kArrayNameChars] = '\0';
    return command_fail(d, 17, "\nERROR(get): Name %s... longer than 15 characters.\n", name);
  }
  if (refuse_path_name(d.out(), "get", name)) {
    skip_to_eol(d);
    return 1;
  }
  int index = find_array(d.store, name);
  TagChoice choice{d.files.current_disk, d.files.current_tag};
  uint16_t type = 0;
  bool replace = false;
  HostPath path;
  int kind;
  for (kind = next_operand(d, buf); !is_end(kind); kind = next_operand(d, buf)) {
    if (kind != T_NAME) return command_fail(d, 3, "\nERROR(get): Bad option '%s'\n", buf);
    if (!std::strcmp(buf, "disk")) {
      if (next_operand(d, buf) != T_INTEGER) return command_fail(d, 4, "\nERROR(get): Bad disk number '%s'\n", buf);
      choice.disk = token_integer(buf);
      choice.numbered();
    } else if (!std::strcmp(buf, "tag")) {
      if (next_operand(d, buf) != T_INTEGER) return command_fail(d, 5, "\nERROR(get): Bad tag number '%s'\n", buf);
      choice.tag = token_integer(buf);
      choice.numbered();
    } else if (!std::strcmp(buf, "incr")) {
      if (next_operand(d, buf) != T_INTEGER) return command_fail(d, 6, "\nERROR(get): Bad tag number increment '%s'\n", buf);
      int32_t n = token_integer(buf);
      if (n < 0) return command_fail(d, 7, "\nERROR(get) bad tag number increment '%s'\n", buf);
      choice.increment = n;
    } else if (!std::strcmp(buf, "type")) {
      if (next_operand(d, buf) != T_INTEGER) return command_fail(d, 8, "\nERROR(define): Bad type '%s'\n", buf);
      type = static_cast<uint16_t>(token_integer(buf));
    } else if (!std::strcmp(buf, "replace")) {
      replace = index >= 0;
    } else {
      // A file name: a RUMP or compressed file, which replaces the channels of an existing
      // array of that name once the whole file is read (the recovery folder is read back
      // into the arrays a start-up script defined again), else a text file in the event
      // directory, and only there, which needs "replace" for an existing plain array.
      choice.tag = -1;
      int result = read_binary(d, name, buf, true);
      if (result != kNotBinary) return result;
      if (!plain_file_name(buf)) {
        std::fprintf(d.out(), "\nERROR(get): Event file %s is not a name inside %s.\n", buf,
                     event_dir(choice.disk).path.c_str());
        skip_to_eol(d);
        return 3;
      }
      path = event_path(choice.disk, buf);
      choice.numbered();
    }
  }
  if (index >= 0 && d.store.array_table[index].type != kRump && !replace)
    return command_fail(d, 2, "\nERROR(get): File %s already defined.", name);
  if (choice.tag != -1) path = tag_path(choice.disk, choice.tag, ".dat");
  bool keyboard = d.interp.level == 0;
  if (keyboard) std::fprintf(d.out(), "\nGetting file %s as %s.", path.path.c_str(), name);
  if (!path.ok()) {
    report_clash(d.out(), "get", path);
    skip_to_eol(d);
    return 10;
  }

  std::string bytes;
  if (!read_whole_file(path.path, bytes, kMaxTextFileBytes, &d.platform)) {
    int result = read_binary(d, name, tag_path(choice.disk, choice.tag, ".rbs").path, true);
    if (result != kNotBinary) return result;
    // The operator has been told a file is being read: say that it is not there.
    if (keyboard) std::fprintf(d.out(), "\nERROR(get): File %s not found.\n", path.path.c_str());
    skip_to_eol(d);
    return 10;
  }
  dos_text(bytes);
  TextSpectrum file;
  TextError e = parse_text_spectrum(bytes.data(), bytes.size(), file);
  if (e == TextError::too_long) return command_fail(d, 12, "\nERROR(get): Array exceeds maximum length of 32767 words.\n");
  if (e != TextError::none) {
    std::fprintf(d.out(), "\nERROR(get): File %s is damaged: %s.\n", path.path.c_str(), text_error_text(e));
    skip_to_eol(d);
    return 16;
  }
  if (int failure = store_text_spectrum(d, name, index, replace, type, path.path, file)) return failure;
  mark_read(d, name);
  skip_to_eol(d);
  d.files.current_tag = choice.advanced(d.files.current_tag);
  return 0;
}

}  // namespace

std::span<const Command> files_commands() {
  static const Command kCommands[] = {
      {"disk", disk_command, false},   {"save", save_command, true}, {"get", get_command, true},
      {"write", write_command, false}, {"read", get_command, false}, {"tag", tag_command, true},
  };
  return kCommands;
}

}  // namespace daq
