#pragma once
// Writing a file so that it is never left half-written under its name. A regular file is
// written under a temporary name in its own folder, flushed to the disk, closed and checked,
// and only then linked into place (renamed, when it replaces a file the operator agreed to
// replace). A path that names an existing device or pipe (/dev/full, a FIFO) is written
// directly and never replaced. On any failure nothing is left under the temporary name and
// the final name is untouched. Every file the system writes goes through here.
#include <cstdio>
#include <string>

namespace daq {

class SafeFile {
 public:
  SafeFile() = default;
  ~SafeFile();  // a file never committed is abandoned
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;

  // Opens path for writing. False with error(): EEXIST when something is there already and
  // replace is not given, or the system's reason.
  bool open(const std::string& path, bool replace = false);
  FILE* file() const { return file_; }
  // Puts the written file in place; false with error() (the system's reason, or EEXIST when
  // a file of that name appeared meanwhile).
  bool commit();
  // Drops what was written.
  void abandon();

  int error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  bool fail(int e);
  bool open_stream(int fd);
  static ssize_t write_cookie(void* self, const char* data, size_t n);
  std::string path_;
  std::string temp_;  // empty when the path is written directly
  FILE* file_ = nullptr;
  int fd_ = -1;
  bool replace_ = false;
  int error_ = 0;
};

// The second and third lines of a file's failure: "Possible read/only file or bad path" and
// the system's error number and reason.
void report_system_error(FILE* out, int e);

}  // namespace daq
