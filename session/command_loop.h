#pragma once
// The command loop: reads one command word at a time from the keyboard or a script file,
// dispatches it, runs scripts as nested levels, passes unknown words to the shell and turns
// events (end of a preset run, request lines) into command words.
#include <cstdio>
#include <span>

#include "lang/commands.h"

namespace daq {

struct Daq;
class Input;

int command_loop(Daq& d, Input* input, FILE* output);

// The session's own words: help and verbose (core_commands.cpp).
std::span<const Command> session_commands();
// Builds the interpreter's lookup tables of command words and operation words, and installs
// the language's hooks (command_tables.cpp).
void build_lookup_tables(Daq& d);
// Writes the start-up banner.
void write_banner(Daq& d);

}  // namespace daq
