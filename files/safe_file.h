#pragma once
// Writing a file so that it is never left half-written under its name. A regular file is
// written under a temporary name in its own folder, flushed to the disk, closed and checked,
// and only then linked into place (renamed, when it replaces a file the operator agreed to
// replace). A path that names an existing device or pipe (/dev/full, a FIFO) is written
// directly and never replaced. On any failure nothing is left under the temporary name and
// the final name is untouched. Every file the system writes goes through here.
//
// A file linked into place is only durable once its folder is synced too (the new name lives
// in the folder): commit syncs the folder after the link, or, when the file is one of many a
// command writes (save *, the recovery folder), leaves it to the command's FolderSyncs, which
// syncs each folder once at its end.
//
// A device or pipe is opened and written without blocking (platform/peer_file.h): with the
// platform given, its waits for the peer go on polling, and a peer that stays silent fails
// the write.
#include <cstdio>
#include <string>
#include <vector>

namespace daq {

class Platform;

// The folders of the files a command put in place, each synced once when it ends.
class FolderSyncs {
 public:
  FolderSyncs() = default;
  ~FolderSyncs() { sync(); }
  FolderSyncs(const FolderSyncs&) = delete;
  FolderSyncs& operator=(const FolderSyncs&) = delete;
  void add(const std::string& folder);
  // Syncs each folder noted so far (once) and forgets them.
  void sync();

 private:
  std::vector<std::string> folders_;
};

// Syncs a folder ("" is the current one), so that names linked into it last.
void sync_folder(const std::string& folder);

class SafeFile {
 public:
  explicit SafeFile(Platform* platform = nullptr) : platform_(platform) {}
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
  // The folder is synced by the command's syncs at its end instead of at the commit.
  void sync_folder_with(FolderSyncs* syncs) { syncs_ = syncs; }

  int error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  bool fail(int e);
  bool open_stream(int fd);
  static ssize_t write_cookie(void* self, const char* data, size_t n);
  Platform* platform_ = nullptr;
  FolderSyncs* syncs_ = nullptr;
  bool peer_ = false;  // a device or pipe, written without blocking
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
