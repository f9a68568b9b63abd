#pragma once
// Text as the DOS text mode read it, for the files and piped input that come from the lab's
// DOS PC: a carriage return just before a line feed is dropped, and a Ctrl-Z (0x1A) ends
// the text. A carriage return anywhere else is kept.
#include <cstddef>
#include <string>

namespace daq {

inline constexpr char kDosEnd = 0x1A;  // Ctrl-Z

// Converts a whole text in place.
void dos_text(std::string& text);

// The same for a stream that comes in pieces (piped input): a carriage return at the end of
// a piece is held until the next piece shows whether a line feed follows.
class DosTextStream {
 public:
  // Appends the converted piece to out; true once a Ctrl-Z has ended the text (what follows
  // it, here and in later pieces, is dropped).
  bool feed(const char* data, size_t n, std::string& out);
  // The stream has ended: a held carriage return is given out.
  void finish(std::string& out);
  bool ended() const { return ended_; }

 private:
  bool held_cr_ = false;
  bool ended_ = false;
};

// Reads a whole file as DOS text, at most max_bytes of it; false when it cannot be opened or
// read (a folder included). cut, when given, tells whether the file held more than max_bytes
// (the limit is on the bytes on disk, before the line ends are made single).
bool read_dos_text_file(const std::string& path, std::string& text, size_t max_bytes = SIZE_MAX, bool* cut = nullptr);

}  // namespace daq
