#pragma once
// tplot: a spectrum drawn in the terminal with Unicode block characters, for a look at an
// array over ssh or without a display server. A picture for a person: scripts read counts
// with integrate and &peek.
#include <cstdint>
#include <span>
#include <string>

#include "lang/commands.h"

#include "store/array_table.h"

namespace daq {

std::span<const Command> tplot_commands();

struct TplotView {
  int32_t start = 0;  // first and last channel drawn
  int32_t stop = 0;
  bool log = false;   // logarithmic height
  int columns = 80;   // the terminal's size
  int rows = 24;
};

// The picture with its lines under it (range, full scale, total, largest channel). Type-1
// arrays are drawn as a 64 x 64 map of shades; the others as one column per group of channels,
// as wide and high as the terminal leaves room for.
std::string tplot_picture(const ArrayDescriptor& a, const TplotView& view);

// The full scale of counts: the smallest 2^k - 1 (15 to 65535) at or above the largest count.
uint32_t tplot_full_scale(uint32_t largest);

}  // namespace daq
