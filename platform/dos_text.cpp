/*
 * Converts DOS text whole or in pieces, with one shared pass squeezing out each CR before an LF.
 * Between pieces the stream remembers a CR held back and whether the end mark was met. When input
 * stops without that mark, finish must be called to release a held CR.
 */
#include "platform/dos_text.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace daq {

namespace {

// Drops every CR that stands before an LF, from offset start on.
void drop_cr_before_lf(std::string& text, size_t start) {
  size_t to = start;
  for (size_t from = start; from < text.size(); ++from)
    if (!(text[from] == '\r' && from + 1 < text.size() && text[from + 1] == '\n')) text[to++] = text[from];
  text.resize(to);
}

}  // namespace

void dos_text(std::string& text) {
  if (size_t end = text.find(kDosEnd); end != std::string::npos) text.resize(end);
  if (text.find('\r') != std::string::npos) drop_cr_before_lf(text, 0);
}

bool DosTextStream::feed(const char* data, size_t n, std::string& out) {
  if (ended_) return true;
  if (const void* z = std::memchr(data, kDosEnd, n)) {
    n = static_cast<size_t>(static_cast<const char*>(z) - data);
    ended_ = true;
  }
  // A piece cut to nothing by a leading Ctrl-Z still releases the held CR, since no LF can follow
  // it.
  if (n == 0) {
    if (ended_) finish(out);
    return ended_;
  }
  if (held_cr_) {
    held_cr_ = false;
    // Pieces "a\r" and "\nb" give "a\nb": the held CR is dropped because an LF came next.
    if (data[0] != '\n') out.push_back('\r');
  }
  size_t start = out.size();
  out.append(data, n);
  if (out.back() == '\r' && !ended_) {
    out.pop_back();
    held_cr_ = true;
  }
  drop_cr_before_lf(out, start);
  return ended_;
}

void DosTextStream::finish(std::string& out) {
  if (held_cr_) out.push_back('\r');
  held_cr_ = false;
}

bool read_dos_text_file(const std::string& path, std::string& text, size_t max_bytes, bool* cut) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return false;
  }
  text.clear();
  char chunk[1 << 16];
  size_t n;
  while (text.size() < max_bytes && (n = std::fread(chunk, 1, std::min(sizeof chunk, max_bytes - text.size()), f)) > 0)
    text.append(chunk, n);
  // One more byte is tried only at the limit, to tell a file of exactly max_bytes from a longer
  // one.
  if (cut) *cut = text.size() == max_bytes && std::fread(chunk, 1, 1, f) == 1;
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (ok) dos_text(text);
  return ok;
}

}  // namespace daq
