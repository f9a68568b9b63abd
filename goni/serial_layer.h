#pragma once
// The serial port layer: character and line operations on a port number. Ports 0 and 1 are
// COM1 and COM2 through the BIOS serial service; ports 10 and 11 are the two channels of the
// serial module at bus address 11. Any other number is a line with nothing on it.
// Every wait goes through the platform, so acquisition goes on while a line is awaited.
namespace daq {

struct Daq;

// How long getcomstring and get2coms wait for the next character before they give up.
inline constexpr double kSerialIdleMs = 1000;

// Sends the characters of text; 1, or 0 when the bus module stopped answering.
int putcomstring(Daq& d, int port, const char* text);
// Reads one line (carriage return, line feed, or max - 1 characters) into buf of max bytes,
// always terminated; 1 when a line ended, 0 on the idle time-out.
int getcomstring(Daq& d, int port, char* buf, int max);
// As getcomstring, without a time-out; 0 only when the port cannot deliver at all.
int waitcomstring(Daq& d, int port, char* buf, int max);
// One line from COM1 into buf0 and one from COM2 into buf1, read side by side until both
// lines are idle; 1.
int get2coms(Daq& d, char* buf0, char* buf1, int max);
// False when nothing can be reached on the port: a number that names no port, a bus module
// that does not answer, a host device that could not be opened.
bool serial_port_answers(Daq& d, int port);
// 1 when a received character is waiting.
int com_ready(Daq& d, int port);
// Sets a COM port to 9600 baud and empties the receive side of any port.
void hpserial(Daq& d, int port);
// The handshake with one goniometer controller; 1 on success.
int initcom(Daq& d, int port);
// Asks the operator, then initialises both controllers; the number initialised.
int initcomports(Daq& d);

}  // namespace daq
