#pragma once
// A run's files written out for the analysis tools: one HDF5 file holding every disk's
// spectra, event buffers and run log, or the spectra alone as CSV or JSON. Each output is
// written under a temporary name beside it and renamed over the final name only when whole.
//
// HDF5 layout:
//   /dskNNNN/spectra/FILE   the channels (uint16, deflate), attributes: format, source, the
//                           header's fields, and the array's name and type where known
//   /dskNNNN/events/NAME    words (uint16), adc (uint8, bits 12-14), value (uint16, bits
//                           0-11) of every file of the buffer in sequence order, and files:
//                           one row per file (file, sequence, offset, count, date, time)
//   /dskNNNN/run_log        the run log's text
#include <string>

#include "export/run_files.h"

namespace daq {

// false with the reason in error when the output could not be written; nothing is then left
// under either name. Unless replace is given, a file that appears under out while the output
// is written is kept, and the output is refused.
bool write_run_hdf5(const RunFiles& run, const std::string& out, std::string& error, bool replace = true);

// The spectra as CSV: a channel column, then one column per spectrum named dskNNNN/FILE; a
// shorter spectrum's column is empty past its last channel.
std::string run_spectra_csv(const RunFiles& run);

// The spectra as JSON: {"spectra": [...]}, each entry with the channel fields of the web
// view's answer for an array (name, type, length, start, stop, channels, and matrix for a
// two-parameter array) where the files tell them, and disk, file and format.
std::string run_spectra_json(const RunFiles& run);

// Writes text to out through a temporary file and a rename (or, unless replace is given, a
// link that refuses an existing out).
bool write_whole_output(const std::string& out, const std::string& text, std::string& error, bool replace = true);

// The temporary name an output is written under.
std::string temporary_output_name(const std::string& out);

}  // namespace daq
