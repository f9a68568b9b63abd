#pragma once
// State of the goniometer and the serial lines.
namespace daq {

struct Goni {};

}  // namespace daq
