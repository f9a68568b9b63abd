#pragma once
// Names and times of the files the system writes: the directories of a disk, the files of a
// tag, and the local date and time stamped into headers.
#include <ctime>
#include <cstdint>
#include <string>

#include "platform/host_paths.h"

namespace daq {

struct Daq;

// Paths of the system's files as found on the host (see interp/paths.h): a part that does
// not exist under its exact name is found ignoring case.
HostPath disk_dir(int disk);   // data/dsk0003
HostPath event_dir(int disk);  // data/evt0003
// data/dsk0003/tag0012.dat (ext with its point).
HostPath tag_path(int disk, int tag, const char* ext);
// data/evt0003/name: a file named by the operator in the event directory of a disk.
HostPath event_path(int disk, const char* name);
// True when a word names a file of a folder and nothing else: no "/", "\\", control
// character, and not "." or "..".
bool plain_file_name(const char* name);
// True when the path already names something (a file, a directory ...).
bool path_exists(const std::string& path);
// True when the last component of the path has a point in it.
bool has_extension(const char* path);

// Local time now: the files' fixed time when set, else $DAQ_FIXED_TIME (seconds since 1970,
// for reproducible files in end-to-end tests), else the host clock.
std::tm wall_clock(const Daq& d);
// (year - 1900) * 10000 + month * 100 + day, and hours * 10000 + minutes * 100 + seconds.
uint32_t stamp_date(const std::tm& t);
uint32_t stamp_time(const std::tm& t);

}  // namespace daq
