/*
 * Reads script text through the DOS text reader.
 */
#include "platform/input.h"

#include "platform/dos_text.h"

namespace daq {

// Static, because the constructor takes text already loaded.
bool TextInput::load(const std::string& path, std::string& text) { return read_dos_text_file(path, text); }

}  // namespace daq
