#pragma once
// A run's files as the export sees them: the spectrum files, event files and run logs under
// the paths given, read and sorted by disk. Nothing here writes; the HDF5, CSV and JSON
// writers take a RunFiles as it is.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "files/file_report.h"

namespace daq {

struct ExportSpectrum {
  std::string file;    // the file's own name, as it is on disk ("tag0012.dat")
  std::string path;    // where it was read
  std::string format;  // "text", "RUMP", "compressed"
  std::vector<HeaderField> header;
  std::string array_name;  // the array the run log says it was saved from; empty when unknown
  int type = -1;           // the array's type where the file tells it (RUMP 5, auxiliary 6 or 7), else -1
  std::vector<uint16_t> channels;
};

// One event file of a buffer: the event words after the count.
struct ExportEventFile {
  std::string file;
  std::string path;
  uint32_t sequence = 0;
  uint32_t date = 0;
  uint32_t time = 0;
  bool hex = false;
  std::vector<uint16_t> words;
};

struct ExportEventBuffer {
  std::string name;
  std::vector<ExportEventFile> files;  // in sequence order
};

struct ExportDisk {
  std::vector<ExportSpectrum> spectra;              // in name order
  std::map<std::string, ExportEventBuffer> events;  // by buffer name
  bool has_run_log = false;
  std::string run_log;
};

struct RunFiles {
  std::map<int, ExportDisk> disks;
  std::vector<std::string> skipped;  // "path: reason", one for each file that could not be read
};

// Reads every spectrum file (.dat, .rbs, .cdf, whatever the case of the name), event file
// (NAME.NNN) and run log (daq.log) under the paths: files, or folders walked in name order
// with their subfolders. A file in a folder named dskNNNN or evtNNNN belongs to disk NNNN,
// any other to the disk its header names. A file given by name that is none of these is
// skipped with its reason; one met in a folder is passed over.
RunFiles collect_run_files(const std::vector<std::string>& paths);

// The group name of a disk: "dsk0003".
std::string disk_group_name(int disk);

}  // namespace daq
