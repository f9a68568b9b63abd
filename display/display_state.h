#pragma once
// State of the spectrum display.
namespace daq {

struct Display {};

}  // namespace daq
