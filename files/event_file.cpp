/*
 * Resolves the requested name to a host path, then opens that path and reads all its words,
 * passing on the reader's own message on failure.
 */
#include "files/event_file.h"

#include "platform/host_paths.h"

namespace daq {

bool find_event_file(const std::string& path, std::string& found, std::string& error) {
  HostPath p = find_host_path(path);
  if (!p.ok()) {
    error = path + ": names " + p.clash + " differ only in case";
    return false;
  }
  found = p.path;
  return true;
}

bool load_event_file(const std::string& path, WordForm form, EventFile& out, std::string& error) {
  out = EventFile();
  if (!find_event_file(path, out.path, error)) return false;
  EventFileReader r;
  if (!r.open(out.path, form)) {
    error = r.error();
    return false;
  }
  out.header = r.header();
  // When this read fails, out already holds the path and header.
  if (!r.read_all(out.words)) {
    error = r.error();
    return false;
  }
  return true;
}

}  // namespace daq
