#pragma once
// Keys given ahead to the displays (DAQ_KEYS=FILE): a file or FIFO of keys as a terminal sends
// them (plain bytes, escape sequences of the function and cursor keys), read in order by every
// display before the terminal or the window, as the PC's keyboard buffer held keys typed
// ahead. A line end (LF, CR or CR-LF) is one Enter. Read without blocking: a FIFO with nothing
// in it yet just has no key waiting; its end comes when its last writer has closed it.
#include <string>

namespace daq {

class KeyFile {
 public:
  KeyFile() = default;
  ~KeyFile();
  KeyFile(const KeyFile&) = delete;
  KeyFile& operator=(const KeyFile&) = delete;

  // Opens path; false with the reason.
  bool open(const std::string& path, std::string& error);
  // Keys from a text (tests); its end is the end of the keys.
  void open_text(std::string text);
  bool active() const { return active_; }

  // A whole key is already taken in: a few instructions, no system call.
  bool buffered() const { return active_ && whole_key_at_front(); }
  // Brings in what has come (without waiting) and tells whether a whole key is there.
  bool key_waiting();
  // The next key, or -1 when none is waiting.
  int read_key();
  // No key can come any more (never opened counts as ended).
  bool ended() const { return !active_ || (eof_ && at_ >= bytes_.size()); }

 private:
  bool whole_key_at_front() const;
  void fill();

  bool active_ = false;
  bool eof_ = false;
  bool fifo_ = false;
  int fd_ = -1;
  std::string bytes_;
  size_t at_ = 0;
};

}  // namespace daq
