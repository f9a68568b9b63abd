#pragma once
// The modules of the simulated instrument bus, one file each.
#include "platform/bus_printer.h"
#include "platform/bus_registers.h"
#include "platform/bus_serial.h"
