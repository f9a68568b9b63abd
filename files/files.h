#pragma once
// What the rest of the system asks of the data files.
#include <cstdio>
#include <ctime>
#include <span>

#include "lang/commands.h"
#include "lang/ops.h"

namespace daq {

struct Daq;
struct ArrayDescriptor;

std::span<const Command> files_commands();
// The operations of the files: &tag, &disk and &log (files_ops.cpp).
std::span<const Op> files_ops();

// The event-file save: writes and empties the event buffers. Returns 0 or a failure number
// (what failed is kept in the files' state).
int evsave(Daq& d);
// An event buffer's file: the text header with the disk, the buffer's number and its count
// (never more words than it holds), then the count and the words, in hexadecimal when the
// handler flags ask for it.
void write_event_words(FILE* f, const Daq& d, const ArrayDescriptor& a, const std::tm& now);
// Before a run starts: full buffers whose save failed are saved first. False, saying why,
// when that fails again (the run is not started).
bool event_buffers_saved_before_run(Daq& d);
// The RUMP parameters command, for the array last named (current_rump_array).
int rump_parameters_command(Daq& d);

}  // namespace daq
