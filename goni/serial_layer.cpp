#include "goni/serial_layer.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "acq/bus.h"
#include "app/daq.h"
#include "lang/waits.h"

namespace daq {

namespace {

constexpr int kSerialModule = 11;
constexpr uint16_t kTransmitterReady = 1u << 11;
constexpr uint16_t kReceiverReady = 1u << 12;
constexpr uint8_t kControllerLine = 0x46;  // 300 baud, no parity, 2 stop bits, 7 data bits
constexpr uint8_t kInstrumentLine = 0xFE;  // 9600 baud, even parity, 2 stop bits, 7 data bits

// poll_char results besides a character.
constexpr int kNothingWaiting = -1;
constexpr int kNotAnswering = -2;

bool is_com(int port) { return port == 0 || port == 1; }
bool is_bus(int port) { return port == 10 || port == 11; }
int channel(int port) { return port - 10; }

// Status word of a bus serial channel, or -1 when the module does not answer.
int bus_status(Daq& d, int port) { return inchan(d, kSerialModule, 8 * channel(port)); }

// The next received character (7 bits) if one is waiting.
int poll_char(Daq& d, int port) {
  if (is_com(port)) {
    ComPort& com = d.goni.com[port];
    if (!(com_status(d.platform, com) & kDataReady)) return com.open_failed ? kNotAnswering : kNothingWaiting;
    return com_receive(d.platform, com) & 0x7F;
  }
  if (!is_bus(port)) return kNotAnswering;
  int status = bus_status(d, port);
  if (status == -1) return kNotAnswering;
  if (!(status & kReceiverReady)) return kNothingWaiting;
  int c = inchan(d, kSerialModule, 8 * channel(port) + 1);
  return c == -1 ? kNotAnswering : (c & 0x7F);
}

// One turn of waiting for the line: about a millisecond, with the idle poll.
void wait_turn(Daq& d, int port) {
  idle_poll(d);
  if (is_com(port)) com_wait(d.platform, d.goni.com[port], 1);
  else d.platform.wait_ms(1);
}

// A line being received into a caller's buffer.
struct LineBuilder {
  char* buf;
  int left;  // bytes of the buffer still free, the terminator's included
  int pos = 0;
  bool skip_zero;  // a zero character does not advance (COM ports)

  // Stores c; true when the line has ended (its end is not stored).
  bool take(int c) {
    buf[pos] = static_cast<char>(c);
    if (--left <= 0 || c == '\r' || c == '\n') {
      buf[pos] = '\0';
      return true;
    }
    if (c != 0 || !skip_zero) ++pos;
    return false;
  }
  void terminate() { buf[pos] = '\0'; }
};

double now_ms(Daq& d) { return d.platform.clock.seconds() * 1000.0; }

int receive_line(Daq& d, int port, char* buf, int max, bool with_timeout) {
  if (max <= 0) return 0;
  LineBuilder line{buf, max, 0, is_com(port)};
  double deadline = now_ms(d) + kSerialIdleMs;
  for (;;) {
    int c = poll_char(d, port);
    if (c == kNotAnswering) break;
    if (c >= 0) {
      if (line.take(c)) return 1;
      deadline = now_ms(d) + kSerialIdleMs;
      continue;
    }
    if ((with_timeout && now_ms(d) >= deadline) || d.platform.interrupted()) break;
    wait_turn(d, port);
  }
  line.terminate();
  return 0;
}

// Sends one character on a bus channel once its transmitter is ready (checked twice, a poll
// apart, as the module needs); false when the module does not answer.
bool bus_send(Daq& d, int port, uint8_t c) {
  for (;;) {
    int status = bus_status(d, port);
    if (status == -1) return false;
    if (status & kTransmitterReady) {
      d.platform.poll_now();
      status = bus_status(d, port);
      if (status == -1) return false;
      if (status & kTransmitterReady) {
        outchan(d, kSerialModule, 8 * channel(port) + 2, c);
        return true;
      }
    }
    if (d.platform.interrupted()) return false;
    d.platform.wait_ms(1);
  }
}

void drain(Daq& d, int port) {
  char junk[2];
  while (com_ready(d, port)) getcomstring(d, port, junk, 1);
}

bool flag3(Daq& d) { return d.goni.goni_debug[3] != 0; }

// A line typed at the console, at most 80 characters; false when the console has ended.
bool console_answer(Daq& d, std::string& answer) {
  std::fflush(d.console_out());
  if (!console_line(d, answer)) return false;
  if (answer.size() > 80) answer.resize(80);
  return true;
}

}  // namespace

int putcomstring(Daq& d, int port, const char* text) {
  for (const char* p = text; *p; ++p) {
    uint8_t c = static_cast<uint8_t>(*p);
    if (is_com(port)) com_send(d.platform, d.goni.com[port], c);
    else if (!is_bus(port) || !bus_send(d, port, c)) return 0;
  }
  return 1;
}

int getcomstring(Daq& d, int port, char* buf, int max) { return receive_line(d, port, buf, max, true); }

int waitcomstring(Daq& d, int port, char* buf, int max) {
  return receive_line(d, port, buf, max, false);
}

int get2coms(Daq& d, char* buf0, char* buf1, int max) {
  if (max <= 0) return 1;
  LineBuilder lines[2] = {{buf0, max, 0, true}, {buf1, max, 0, true}};
  bool done[2] = {false, false};
  double deadline = now_ms(d) + kSerialIdleMs;
  while (now_ms(d) < deadline) {
    bool any = false;
    for (int port = 0; port < 2; ++port) {
      int c = poll_char(d, port);
      if (c < 0) continue;
      any = true;
      deadline = now_ms(d) + kSerialIdleMs;
      if (!done[port]) done[port] = lines[port].take(c);
    }
    if (!any) d.platform.wait_ms(1);
  }
  for (int port = 0; port < 2; ++port)
    if (!done[port]) lines[port].terminate();
  return 1;
}

bool serial_port_answers(Daq& d, int port) {
  if (is_com(port)) {
    ComPort& com = d.goni.com[port];
    com_status(d.platform, com);  // opens a host device on first use
    return !com.open_failed;
  }
  return is_bus(port) && bus_status(d, port) != -1;
}

int com_ready(Daq& d, int port) {
  if (is_com(port)) return (com_status(d.platform, d.goni.com[port]) & kDataReady) ? 1 : 0;
  if (!is_bus(port)) return 0;
  int status = bus_status(d, port);
  return (status != -1 && (status & kReceiverReady)) ? 1 : 0;
}

void hpserial(Daq& d, int port) {
  if (is_com(port)) com_init(d.platform, d.goni.com[port], kInstrumentLine);
  drain(d, port);
}

int initcom(Daq& d, int port) {
  FILE* out = d.console_out();
  if (flag3(d)) std::fprintf(out, "\n initialising COM%d", port + 1);
  if (is_com(port)) com_init(d.platform, d.goni.com[port], kControllerLine);
  else if (is_bus(port)) outchan(d, kSerialModule, 4, 0);
  if (flag3(d)) std::fputs("\n remove any junk chars from power on", out);
  drain(d, port);
  if (flag3(d)) std::fputs("\n send (", out);
  putcomstring(d, port, "(");
  if (flag3(d)) std::fputs("\n reading response", out);
  char answer[80];
  getcomstring(d, port, answer, sizeof answer);
  int length = static_cast<int>(std::strlen(answer));
  if (flag3(d)) std::fprintf(out, "\nand the response is =%s, of length =%d", answer, length);
  const char* u = std::strrchr(answer, 'U');
  if (!u) {
    std::fprintf(out, "\nThe character U was not found for COM%d, Houston, we have a problem.",
                 port + 1);
    std::fprintf(out, "\nThe response was =%s, of length =%d", answer, length);
    return 0;
  }
  if (flag3(d))
    std::fprintf(out, "\nThe U is at position: %d, now output U61", static_cast<int>(u - answer));
  putcomstring(d, port, "U21\r");
  if (flag3(d)) std::fprintf(out, "\nall looks fine for COM%d", port + 1);
  return 1;
}

int initcomports(Daq& d) {
  Goni& g = d.goni;
  FILE* out = d.console_out();
  if (g.goni_ports_set == -1) g.goni_port1 = 10;
  g.goni_port2 = 11;
  g.goni_ports_set = 1;

  std::fputs("\nare you sure you want to initialise the COM ports? \n", out);
  std::string answer;
  if (!console_answer(d, answer) || (answer[0] != 'y' && answer[0] != 'Y')) return 0;

  std::fputs("\nhere we go", out);
  int count = 0;
  const int16_t ports[2] = {g.goni_port1, g.goni_port2};
  for (int i = 0; i < 2; ++i) {
    if (flag3(d)) std::fprintf(out, "\nbegining to initialise COM%d", i + 1);
    int status = initcom(d, ports[i]);
    if (status == 1) {
      std::fprintf(out, "\nCOM%d initialised", i + 1);
      ++count;
    } else {
      std::fprintf(out, "\nCOM%d not initialised, status =%d, on return from initcom", i + 1, status);
    }
    if (flag3(d)) std::fprintf(out, " after intitialising COM%d status= %d \n", i + 1, status);
  }
  return count;
}

}  // namespace daq
