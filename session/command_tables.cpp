// The session gathers the command words and the script operations of every family into the
// interpreter's lookup tables, and installs the hooks through which the language reaches the
// folders above it.
#include "acq/acq.h"
#include "acq/acq_commands.h"
#include "app/daq.h"
#include "arrays/array_commands.h"
#include "display/plot.h"
#include "display/tplot.h"
#include "files/files.h"
#include "goni/goni.h"
#include "peaks/peaks.h"
#include "session/command_loop.h"
#include "session/prompt.h"

namespace daq {

void build_lookup_tables(Daq& d) {
  for (auto list : {session_commands(), array_commands(), arith_commands(), acq_commands(), files_commands(),
                    display_commands(), goni_commands(), status_commands(), tplot_commands(), peaks_commands()})
    for (const Command& c : list) d.interp.commands.emplace(c.word, &c);
  for (auto list : {variable_ops(), control_ops(), terminal_ops(), arith_ops(), peek_ops(), acq_ops(), files_ops(),
                    serial_ops(), peaks_ops()})
    for (const Op& op : list) d.interp.ops.add(op);
  d.interp.save_full_buffers = save_full_event_buffers;
  d.interp.show_help = show_help;
  d.interp.command_loop = command_loop;
}

}  // namespace daq
