#pragma once
// The peaks command and the script operation &_peak (peaks_command.cpp), and the search
// over one array's channels that the display and the web view share.
#include <span>

#include "lang/commands.h"
#include "lang/ops.h"
#include "peaks/peak_search.h"

namespace daq {

struct Daq;
struct ArrayDescriptor;

std::span<const Command> peaks_commands();
std::span<const Op> peaks_ops();

// An array whose channels are counts of one parameter (a spectrum of type 0, 5, 6, 7 or 9).
bool one_parameter_counts(const ArrayDescriptor& a);

// The energy of a channel and its uncertainty through the array's calibration (two or more
// points): slope x channel + intercept, |slope| x the channel's uncertainty.
bool calibrated_energy(const ArrayDescriptor& a, double channel, double dchannel, double& energy, double& denergy);

}  // namespace daq
