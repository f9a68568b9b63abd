#include "platform/serial_port.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace daq {

namespace {
speed_t host_speed(int baud) {
  switch (baud) {
    case 110: return B110;
    case 150: return B150;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    default: return B9600;
  }
}
}  // namespace

LineSettings decode_line_settings(uint8_t b) {
  static constexpr int kRates[8] = {110, 150, 300, 600, 1200, 2400, 4800, 9600};
  static constexpr char kParity[4] = {'N', 'O', 'N', 'E'};
  LineSettings s;
  s.baud = kRates[b >> 5];
  s.parity = kParity[(b >> 3) & 3];
  s.stop_bits = (b & 4) ? 2 : 1;
  s.data_bits = 5 + (b & 3);
  return s;
}

void set_line_termios(struct termios& t, const LineSettings& s) {
  cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  static constexpr tcflag_t kSizes[4] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= kSizes[s.data_bits - 5] | CLOCAL | CREAD;
  if (s.parity != 'N') t.c_cflag |= PARENB;
  if (s.parity == 'O') t.c_cflag |= PARODD;
  if (s.stop_bits == 2) t.c_cflag |= CSTOPB;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, host_speed(s.baud));
  cfsetospeed(&t, host_speed(s.baud));
}

ComPort::ComPort() = default;
ComPort::~ComPort() {
  if (fd >= 0) ::close(fd);
}

namespace {

// The time one character takes on the line: start bit, data, parity and stop bits.
double character_ms(const LineSettings& s) {
  int bits = 1 + s.data_bits + (s.parity == 'N' ? 0 : 1) + s.stop_bits;
  return 1000.0 * bits / s.baud;
}

void apply_settings(ComPort& port) {
  struct termios t;
  if (tcgetattr(port.fd, &t) != 0) return;
  set_line_termios(t, port.settings);
  tcsetattr(port.fd, TCSANOW, &t);
}

void report(Platform& platform, const ComPort& port, const char* what) {
  std::fprintf(platform.console.out(), "\n%s: serial device %s %s", port.name.c_str(),
               port.device.c_str(), what);
}

// Opens the host device on first use; a device that cannot be opened is reported (once for
// each attempt) and the port then behaves as a line with nothing connected.
bool ensure_open(Platform& platform, ComPort& port) {
  if (port.fd >= 0) return true;
  if (port.open_failed) return false;
  int fd = ::open(port.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::string why = std::string("cannot be opened: ") + std::strerror(errno);
    report(platform, port, why.c_str());
    port.open_failed = true;
    return false;
  }
  if (!isatty(fd)) {
    ::close(fd);
    report(platform, port, "is not a serial device");
    port.open_failed = true;
    return false;
  }
  port.fd = fd;
  apply_settings(port);
  return true;
}

// Brings the receive buffer up to date with the line.
void take_arrivals(Platform& platform, ComPort& port) {
  int room = static_cast<int>(sizeof port.rx) - port.rx_count;
  if (room <= 0) return;
  if (port.device.empty()) {
    if (!port.peer) return;
    double now = platform.clock.seconds();
    for (; room > 0; --room) {
      int c = port.peer->transmit(now);
      if (c < 0) break;
      port.rx[(port.rx_head + port.rx_count++) % sizeof port.rx] = static_cast<uint8_t>(c);
    }
    return;
  }
  if (!ensure_open(platform, port)) return;
  uint8_t chunk[sizeof port.rx];
  ssize_t n = ::read(port.fd, chunk, static_cast<size_t>(room));
  for (ssize_t i = 0; i < n; ++i)
    port.rx[(port.rx_head + port.rx_count++) % sizeof port.rx] = chunk[i];
}

uint16_t status_word(const ComPort& port) {
  return static_cast<uint16_t>(kTransmitterEmpty | (port.rx_count > 0 ? kDataReady : 0));
}

}  // namespace

void com_use_device(ComPort& port, const std::string& device) {
  if (port.fd >= 0) ::close(port.fd);
  port.fd = -1;
  port.open_failed = false;
  port.rx_count = 0;
  port.peer.reset();
  port.device = (device == "sim") ? std::string() : device;
}

void com_use_simulation(ComPort& port, std::unique_ptr<SerialPeer> instrument) {
  com_use_device(port, "sim");
  port.peer = std::move(instrument);
}

uint16_t com_init(Platform& platform, ComPort& port, uint8_t init_byte) {
  port.settings = decode_line_settings(init_byte);
  if (!port.device.empty()) {
    port.open_failed = false;  // an explicit initialisation tries the device again
    if (ensure_open(platform, port)) apply_settings(port);
  }
  take_arrivals(platform, port);
  return status_word(port);
}

uint16_t com_send(Platform& platform, ComPort& port, uint8_t c) {
  if (port.device.empty()) {
    if (port.peer) port.peer->receive(c, platform.clock.seconds());
    platform.wait_ms(character_ms(port.settings));
    return status_word(port);
  }
  if (!ensure_open(platform, port)) return kTimedOut;
  // The kernel queues what is written; a full queue is waited out for about a second, as
  // the BIOS waits for its transmitter.
  for (int tries = 0; tries < 1000; ++tries) {
    ssize_t n = ::write(port.fd, &c, 1);
    if (n == 1) return status_word(port);
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    platform.wait_ms(1);
  }
  return kTimedOut;
}

int com_receive(Platform& platform, ComPort& port) {
  take_arrivals(platform, port);
  if (port.rx_count == 0) return -1;
  int c = port.rx[port.rx_head];
  port.rx_head = (port.rx_head + 1) % static_cast<int>(sizeof port.rx);
  port.rx_count--;
  return c;
}

uint16_t com_status(Platform& platform, ComPort& port) {
  take_arrivals(platform, port);
  return status_word(port);
}

void com_wait(Platform& platform, ComPort& port, double ms) {
  if (port.rx_count > 0) {
    platform.poll_now();
    return;
  }
  // A device whose far end has hung up is readable at once with nothing in it: then the
  // wait is slept out, so the caller's time-outs are not spent spinning.
  if (port.fd >= 0 && platform.wait_fd(port.fd, ms)) {
    take_arrivals(platform, port);
    if (port.rx_count > 0) return;
  }
  platform.wait_ms(ms);
}

}  // namespace daq
