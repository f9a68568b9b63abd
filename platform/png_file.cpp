// PNG pictures through libpng's simplified interface, which catches every libpng error itself
// (its own setjmp) and hands it back as a result and a message, freeing what it allocated.
#include "platform/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/graphics.h"

namespace daq {

namespace {

std::string why(const std::string& path, int err) { return path + ": " + std::strerror(err); }

// Encodes the picture as a 4-bit indexed PNG with the EGA palette, in memory, so that writing
// it to the file is plain writes whose every failure has its own reason.
bool encode(const uint8_t* pixels, int width, int height, std::vector<uint8_t>& png, std::string& reason) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 16;
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  png.resize(size);
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels, 0, kEgaPalette)) {
    reason = image.message[0] ? image.message : "cannot encode the picture";
    return false;
  }
  png.resize(size);
  return true;
}

// Writes the picture to fd and closes it; with sync the data are on the disk when this says true.
bool write_and_close(int fd, bool sync, const std::string& path, const uint8_t* pixels, int width, int height,
                     std::string& error) {
  std::vector<uint8_t> png;
  std::string reason;
  if (!encode(pixels, width, height, png, reason)) {
    close(fd);
    error = path + ": " + reason;
    return false;
  }
  int err = 0;
  for (size_t done = 0; done < png.size() && !err;) {
    const ssize_t n = ::write(fd, png.data() + done, png.size() - done);
    if (n > 0) done += static_cast<size_t>(n);
    else if (n == 0) err = EIO;
    else if (errno != EINTR) err = errno;
  }
  if (!err && sync && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && !err && errno != EINTR) err = errno;
  if (err) error = why(path, err);
  return err == 0;
}

// A reader of a FIFO may go away while the picture is written: the write fails with EPIPE
// and the signal it raises is taken here instead of ending the program.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    already_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeHeld() {
    if (!already_pending_) {
      const timespec none{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &none) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t pipe_, old_;
  bool already_pending_ = false;
};

// A terminal, device or FIFO named by the user is written as it is.
bool write_to_device(const std::string& path, const uint8_t* pixels, int width, int height, std::string& error) {
  // Not blocking at the open: a FIFO that nobody reads is an error, not a hang.
  int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno == ENXIO ? path + ": no program reads from it" : why(path, errno);
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  SigpipeHeld held;
  return write_and_close(fd, false, path, pixels, width, height, error);
}

// A new file in the target's folder under a name of its own, open for writing.
int create_temporary(const std::string& path, std::string& temp) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = folder + "." + base.substr(0, 64) + "." + std::to_string(getpid()) + "-" +
           std::to_string((now.tv_nsec + attempt) % 1000000) + ".tmp";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Gives the finished temporary file its name unless that name is taken meanwhile.
bool publish(const std::string& temp, const std::string& path, std::string& error) {
  int rc = renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
    // A file system without the no-replace rename: a hard link fails as well on a taken name.
    rc = link(temp.c_str(), path.c_str());
    if (rc == 0) unlink(temp.c_str());
  }
  if (rc == 0) {
    // The new name lives in the folder: synced too, so that it outlasts a power cut.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      fsync(dir);
      close(dir);
    }
    return true;
  }
  error = errno == EEXIST ? path + ": file exists" : why(path, errno);
  unlink(temp.c_str());
  return false;
}

}  // namespace

bool write_png(const std::string& path, const uint8_t* pixels, int width, int height, std::string& error) {
  if (!pixels || width <= 0 || height <= 0) {
    error = path + ": no picture to write";
    return false;
  }
  for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i)
    if (pixels[i] > 15) {
      error = path + ": colour number " + std::to_string(pixels[i]) + " outside the palette";
      return false;
    }
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode))
      return write_to_device(path, pixels, width, height, error);
    error = path + ": file exists";
    return false;
  }
  std::string temp;
  const int fd = create_temporary(path, temp);
  if (fd < 0) {
    error = why(path, errno);
    return false;
  }
  if (!write_and_close(fd, true, path, pixels, width, height, error)) {
    unlink(temp.c_str());
    return false;
  }
  return publish(temp, path, error);
}

bool read_png_rgb(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = path + ": " + image.message;
    return false;
  }
  constexpr png_uint_32 kLargest = 16384;
  if (image.width > kLargest || image.height > kLargest) {
    png_image_free(&image);
    error = path + ": picture too large";
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  rgb.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    error = path + ": " + image.message;
    rgb.clear();
    return false;
  }
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return true;
}

}  // namespace daq
