// Feeds arbitrary bytes to the text spectrum parser: it must refuse or give exactly the
// channels its header announces, and never read past the text.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/text_spectrum.h"

using namespace daq;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly size bytes, so reading one byte too far is caught.
  std::vector<char> text(data, data + size);
  TextSpectrum s;
  TextError e = parse_text_spectrum(text.data(), text.size(), s);
  if (e == TextError::none && s.values.size() != s.header.last - s.header.first + 1) std::abort();
  if (e == TextError::none && s.values.size() > 32767) std::abort();
  return 0;
}
