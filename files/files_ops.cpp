// The script operations of the files: the current disk and tag (&disk, &tag) and the run log
// (&log). Registered with the language by the session, through files_ops().
#include <cstdio>
#include <cstring>

#include "app/daq.h"
#include "files/files.h"
#include "files/run_log.h"
#include "lang/ops_common.h"
#include "platform/host_paths.h"

namespace daq {

namespace {

int tag_op(Daq& d, char* buf, size_t cap) { return int_result(buf, cap, static_cast<int16_t>(d.files.current_tag)); }
int disk_op(Daq& d, char* buf, size_t cap) { return int_result(buf, cap, static_cast<int16_t>(d.files.current_disk)); }

// The log is opened first; each token is appended as it is read.
int log_op(Daq& d, char*, size_t) {
  RunLog log(d.files.current_disk, d.out());  // a line the disk cannot take is reported
  if (!log.is_open()) {
    FILE* out = d.out();
    if (!log.found().ok()) {
      report_clash(out, "save", log.found());
      return end_line(d, T_NAME);
    }
    std::fprintf(out, "\nERROR(save): Cannot open %s", log.path().c_str());
    std::fputs("\n             Possible read/only file or bad path", out);
    std::fprintf(out, "\n             Error %d (%s)\n", log.error(), std::strerror(log.error()));
    return end_line(d, T_NAME);
  }
  log.printf("\n");
  Operand o;
  while (read_operand(d, o), !o.ended()) log.printf("%s ", token_spelling(o));
  return o.kind;
}

}  // namespace

std::span<const Op> files_ops() {
  static const Op table[] = {
      {"tag", tag_op},
      {"disk", disk_op},
      {"log", log_op},
  };
  return table;
}

}  // namespace daq
