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
  out.words.resize(r.count());
  size_t at = 0;
  while (size_t n = r.next(out.words.data() + at, out.words.size() - at)) at += n;
  if (r.failed()) {
    error = r.error();
    out.words.clear();
    return false;
  }
  return true;
}

}  // namespace daq
