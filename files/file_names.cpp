/*
 * Builds DOS-style relative paths for disk folders, tag files and event files, which host_path
 * turns into host paths, and supplies the local time with the two packed numbers stamped into
 * headers.
 */
#include "files/file_names.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/daq.h"
#include "platform/paths.h"

namespace daq {

HostPath disk_dir(int disk) {
  char dos[32];
  std::snprintf(dos, sizeof dos, "data\\dsk%04d", disk);
  return host_path(dos);
}

HostPath event_dir(int disk) {
  char dos[32];
  std::snprintf(dos, sizeof dos, "data\\evt%04d", disk);
  return host_path(dos);
}

HostPath tag_path(int disk, int tag, const char* ext) {
  char dos[48];
  std::snprintf(dos, sizeof dos, "data\\dsk%04d\\tag%04d%s", disk, tag, ext);
  return host_path(dos);
}

HostPath event_path(int disk, const char* name) {
  char dos[32];
  std::snprintf(dos, sizeof dos, "data\\evt%04d\\", disk);
  // The name is joined outside the fixed buffer, so its length is not limited by it.
  return host_path(dos + std::string(name));
}

bool plain_file_name(const char* name) {
  char why[48];
  return *name && !file_name_fault(name, why);
}

bool path_exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a symbolic link with a missing target still counts as
  // existing.
  return lstat(path.c_str(), &st) == 0;
}

bool has_extension(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* back = std::strrchr(path, '\\');
  const char* base = slash > back ? slash : back;
  // A point in a folder name does not count: "run.old/tag0012" has no extension.
  return std::strchr(base ? base + 1 : path, '.') != nullptr;
}

std::tm wall_clock(const Daq& d) {
  std::time_t now = std::time(nullptr);
  if (d.files.fixed_time >= 0) now = static_cast<std::time_t>(d.files.fixed_time);
  else if (const char* fixed = std::getenv("DAQ_FIXED_TIME"); fixed && *fixed) now = std::strtoll(fixed, nullptr, 10);
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}

uint32_t stamp_date(const std::tm& t) {
  // tm_mon counts from 0, hence the + 1: 5 March 2024 gives 1240305.
  return static_cast<uint32_t>(t.tm_year * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday);
}

uint32_t stamp_time(const std::tm& t) { return static_cast<uint32_t>(t.tm_hour * 10000 + t.tm_min * 100 + t.tm_sec); }

}  // namespace daq
