#pragma once
// daqfile export: the command line of the export, for the daqfile companion program.
namespace daq {

// daqfile export [-f] -o OUT PATH ...; args are the words after "export". Exit status: 0
// when every file was exported, 1 when some could not be read (each named on stderr), 2 when
// nothing was written.
int export_command(int argc, char** argv);

}  // namespace daq
