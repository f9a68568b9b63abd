#pragma once
// A report on a spectrum file as it lies on disk, for the daqfile companion program: its
// kind, its header in words, its channels, and the first damage found (record and reason).
#include <cstdint>
#include <string>
#include <vector>

namespace daq {

// One value of a file's header, by the name of its field, for programs that pass the header on
// (the export keeps each as an attribute).
struct HeaderField {
  enum Kind { integer, real, text } kind = integer;
  std::string name;
  int64_t i = 0;
  double f = 0;
  std::string s;
};

struct SpectrumFile {
  std::string kind;                // "RUMP", "compressed", "text"
  std::vector<std::string> lines;  // header, one "name: value" per line
  std::vector<HeaderField> fields;  // the same header, value by value
  std::vector<uint16_t> channels;
  std::string damage;  // empty when the file is sound
};

// Reads a RUMP, compressed or text spectrum file's bytes. Record files are walked record by
// record: lengths, checksums, the data header and every block's encoding are checked.
SpectrumFile inspect_spectrum_file(const std::string& bytes);

}  // namespace daq
