#pragma once
// Finding a path on the host as the DOS PC found it: names there did not depend on case, and
// files copied from its FAT disks often carry upper-case names. Each part of a path (folders
// and the file) that does not exist under its exact name is looked up ignoring case in the
// folder found so far; the one name that matches is taken. Two names that differ only in
// case leave the path undecided. The parts that do not exist at all stay as given, so a file
// the system creates gets its own name inside the folder found.
#include <cstdio>
#include <string>

namespace daq {

struct HostPath {
  std::string path;   // the path with every part found on the disk
  std::string clash;  // when a part matches two names: "data/DSK0003 and data/Dsk0003"
  bool ok() const { return clash.empty(); }
};

HostPath find_host_path(const std::string& path);

// Writes "\nERROR(who): Names A and B differ only in case.\n" for a path left undecided.
void report_clash(FILE* out, const char* who, const HostPath& p);

// ASCII letters compared without case, as the DOS file system did.
bool same_name_ignoring_case(const char* a, const char* b);

}  // namespace daq
