#pragma once
// Event files, as the event-file save writes them and the DOS PC wrote them: one reader for
// evsort, daqfile and the laboratory's replay (the parsing itself is platform/event_words.h,
// which the laboratory reaches too). A file is found as every other file is: a name that does
// not exist exactly is found ignoring case.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/event_words.h"

namespace daq {

// The handler flags' bit that has the event-file save write its words as "%04x" (the file
// does not record it, so evsort reads by the same flags unless told).
inline constexpr uint16_t kHexEventFiles = 0x100;

// A whole event file: its header as it holds it and its words (the count's words, without
// the count itself).
struct EventFile {
  std::string path;  // as found on the host
  EventFileHeader header;
  std::vector<uint16_t> words;
};

// Reads a whole file; false with "path:line: reason" (or "path: reason") in error.
bool load_event_file(const std::string& path, WordForm form, EventFile& out, std::string& error);

// The block-wise reader (evsort): open(found_path, form), then next(block, size) until 0.
using EventFileReader = EventWordReader;

// The host path of an event file named by the system or the operator; false with the reason
// (two names that differ only in case) in error.
bool find_event_file(const std::string& path, std::string& found, std::string& error);

}  // namespace daq
