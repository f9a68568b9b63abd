// Feeds arbitrary bytes to the event-file reader in both word forms: it must refuse with a
// reason or give exactly the words its count announces, never read past the text, and read a
// file block by block (with the smallest blocks, so that every field meets a block edge)
// exactly as it reads the text whole, save a header line longer than a block.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/scratch.h"
#include "platform/event_words.h"

using namespace daq;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch();
  return 0;
}

namespace {

struct Result {
  bool ok;
  std::vector<uint16_t> words;
  std::string error;
};

Result read_all(EventWordReader& r, bool opened) {
  Result got{opened, {}, {}};
  if (opened) {
    uint16_t block[7];
    while (size_t n = r.next(block, 7)) got.words.insert(got.words.end(), block, block + n);
    got.ok = !r.failed();
    if (got.ok && got.words.size() != r.count()) std::abort();
  }
  got.error = r.error();
  if (!got.ok && got.error.empty()) std::abort();
  return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly size bytes, so reading one byte too far is caught.
  std::vector<char> text(data, data + size);
  FILE* f = std::fopen("ev.010", "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  for (WordForm form : {WordForm::kDecimal, WordForm::kHex}) {
    EventWordReader whole, blocks(64);
    const bool a = whole.open_text("ev.010", text.data(), text.size(), form);
    const Result in_memory = read_all(whole, a);
    const bool b = blocks.open("ev.010", form);
    const Result from_file = read_all(blocks, b);
    // A header line longer than a block is refused from a file (the real blocks hold 1 MiB).
    if (from_file.error.find(": the header line has no end") != std::string::npos) continue;
    if (in_memory.ok != from_file.ok || in_memory.words != from_file.words) std::abort();
    if (!in_memory.ok && in_memory.error != from_file.error) std::abort();
  }
  return 0;
}
