// The script operations of the acquisition: its state (&anal, &t0, &sofint), the printer on
// the instrument bus, raw ports, software interrupts and the bus cycles. Registered with the
// language by the session, through acq_ops().
#include <cstdlib>
#include <cstring>
#include <string>

#include "acq/acq.h"
#include "acq/acq_commands.h"
#include "acq/bus.h"
#include "app/daq.h"
#include "lang/ops_common.h"

namespace daq {

namespace {

constexpr int kPrinterAddress = 26;
constexpr int kPrinterReadyTries = 30000;

// Messages of the port and bus operations go to the standard output.
int port_error(Daq& d, const Operand& last, const char* message) {
  // The result of end_line() is passed on, so an operation can report and leave in a single return
  // statement.
  std::fputs(message, d.console_out());
  return end_line(d, last);
}

// Status bits 0 and 3: busy, out of paper or not ready.
bool printer_ready(Daq& d) {
  for (int i = 0; i < kPrinterReadyTries; ++i) {
    // A printer that does not answer counts as not ready: inchan() then gives -1, which has both
    // tested bits set.
    if ((inchan(d, kPrinterAddress, 0) & 0x09) == 0) return true;
    // Keeps the acquisition served between tries. There is no fixed wait here, so the tries are a
    // count and not a length of time.
    d.platform.poll();
  }
  return false;
}

// Two bus writes for each character: the 7-bit code with function 2, then a 0 with function 1. The
// mask also brings a negative char into range, so -63 goes out as 0x41.
void printer_strobe(Daq& d, int c) {
  outchan(d, kPrinterAddress, 2, static_cast<uint16_t>(c & 0x7F));
  outchan(d, kPrinterAddress, 1, 0);
}

// A raw I/O port: one byte through the port bus (the two cards and the 8259; an address
// nothing claims reads 0xFF and takes no writes). Addresses are 16 bits wide.
bool raw_port_in(Daq& d, long port, uint8_t& byte) {
  // Checked while still a long, because the cast to 16 bits would wrap: 0x10300 would reach port
  // 0x300.
  if (port < 0 || port > 0xFFFF) return false;
  byte = port_in(d, static_cast<uint16_t>(port));
  return true;
}
bool raw_port_out(Daq& d, long port, uint8_t byte) {
  if (port < 0 || port > 0xFFFF) return false;
  port_out(d, static_cast<uint16_t>(port), byte);
  return true;
}

// Prints every operand up to the end of the line, with a space after each and a line feed and
// carriage return at the end. Its result is the kind of the operand that ended the list.
int op_print(Daq& d, char*, size_t) {
  Operand o;
  // The comma reads the next operand first and then tests it, so the ending operand is not
  // printed.
  while (read_operand(d, o), !o.ended()) {
    for (const char* p = token_spelling(o); *p; ++p) {
      // Asked before each character of an operand. The spaces and line ends below go out after
      // fixed waits instead.
      if (!printer_ready(d)) {
        std::fputs("\nError:(&print) Out of paper or not ready", d.out());
        return end_line(d, o);
      }
      printer_strobe(d, *p);
    }
    d.platform.wait_ms(10);
    printer_strobe(d, ' ');
  }
  d.platform.wait_ms(10);
  printer_strobe(d, '\n');
  d.platform.wait_ms(200);
  printer_strobe(d, '\r');
  return o.kind;
}

int op_geninterrupt(Daq& d, char*, size_t) {
  Operand n;
  if (read_operand(d, n) != T_INTEGER) {
    std::fputs("\nERROR(Token): &geninterrupt intnum not integer type.\n", d.out());
    return end_line(d, n);
  }
  long number = std::strtol(n.text, nullptr, 10);
  // The range is tested first, so generate_interrupt() sees only 0 to 255. A number out of range
  // and an empty vector give the same message.
  if (number < 0 || number > 255 || !generate_interrupt(d, static_cast<int>(number)))
    std::fprintf(d.out(), "\nERROR(Token): &geninterrupt %s: no routine in that vector.\n", n.text);
  return end_line(d, n);
}

int op_inport(Daq& d, char* buf, size_t cap) {
  Operand port;
  if (read_operand(d, port) != T_INTEGER) return port_error(d, port, "\nERROR:(Token) &inport needs port.");
  uint8_t byte = 0;
  if (!raw_port_in(d, auto_base_value(port.text), byte))
    return port_error(d, port, "\nERROR:(Token) &inport port not reachable.");
  return int_result(buf, cap, byte);
}

int op_outport(Daq& d, char*, size_t) {
  Operand port, data;
  if (read_operand(d, port) != T_INTEGER) return port_error(d, port, "\nERROR:(Token) &outport needs port.");
  if (read_operand(d, data) != T_INTEGER) return port_error(d, data, "\nERROR:(Token) &outport needs data.");
  // Base 0 takes the base from the spelling: 0x1F is 31 and 010 is 8. Only the low byte is kept,
  // so 300 goes out as 44.
  auto byte = static_cast<uint8_t>(std::strtoul(data.text, nullptr, 0) & 0xFF);
  // The port's range is tested only now, so a missing data operand is reported ahead of a bad
  // port.
  if (!raw_port_out(d, auto_base_value(port.text), byte))
    return port_error(d, data, "\nERROR:(Token) &outport port not reachable.");
  return end_line(d, data);
}

// Address 0-255 and function 0-63 of &in and &out, with the operation's own messages.
bool bus_operands(Daq& d, const char* op, Operand& last, long& address, long& function, int& end) {
  char message[80];
  // Puts the operation's name into the message and leaves the result of port_error() in end. It
  // returns false so that each check below can report and leave in one statement.
  auto refuse = [&](const char* fmt) {
    std::snprintf(message, sizeof message, fmt, op);
    end = port_error(d, last, message);
    return false;
  };
  if (read_operand(d, last) != T_INTEGER) return refuse("\nERROR:(Token) &%s needs address.");
  address = auto_base_value(last.text);
  if (address < 0 || address > 255) return refuse("\nERROR:(Token) &%s address range (0-255).");
  if (read_operand(d, last) != T_INTEGER) return refuse("\nERROR:(Token) &%s need function value (0-63).");
  function = auto_base_value(last.text);
  if (function < 0 || function > 63) return refuse("\nERROR:(Token) &%s function value range (0-63).");
  return true;
}


int op_in(Daq& d, char* buf, size_t cap) {
  Operand last;
  long address, function;
  int end;
  // On false only end is sure to be set, and it is the operation's result; address and function
  // are both valid only on true.
  if (!bus_operands(d, "in", last, address, function, end)) return end;
  uint16_t word = 0;
  // A module that answers but stays busy too long ends here as well, with the same message.
  if (!patient_read(d, static_cast<int>(address), static_cast<int>(function), word))
    return port_error(d, last, "\nERROR:(Token) &in no response.");
  // The word is handed on unsigned, so 0xFFFF is 65535 here, not the -1 that inchan() would give.
  return int_result(buf, cap, word);
}

int op_out(Daq& d, char*, size_t) {
  Operand last;
  long address, function;
  int end;
  if (!bus_operands(d, "out", last, address, function, end)) return end;
  if (read_operand(d, last) != T_INTEGER)
    return port_error(d, last, "\nERROR:(Token) &out need integer data to output");
  // Reduced to the 16 bits of the data register: 65537 becomes 1, and a text of -1 becomes 0xFFFF.
  auto data = static_cast<uint16_t>(std::strtoul(last.text, nullptr, 0) & 0xFFFF);
  if (!plain_write(d, static_cast<int>(address), static_cast<int>(function), data))
    return port_error(d, last, "\nERROR:(Token) &out no response.");
  return end_line(d, last);
}

// Address, count and data are all read in base 10, so 010 means ten here, while the data of &out
// would make it eight.
int op_pulse(Daq& d, char*, size_t) {
  Operand last;
  if (read_operand(d, last) != T_INTEGER) return port_error(d, last, "\nERROR:(Token) &pulse needs address.");
  long address = std::strtol(last.text, nullptr, 10);
  if (address < 0 || address > 255) return port_error(d, last, "\nERROR:(Token) &pulse address range (0-255).");
  if (read_operand(d, last) != T_INTEGER)
    return port_error(d, last, "\nERROR:(Token) &pulse needs repeat count (1-32767).");
  long count = std::strtol(last.text, nullptr, 10);
  // At about 2 ms a pulse, the largest count keeps the script here for some 65 seconds. The lower
  // bound matters too, as pulse_train() reports success for a count of 0 without sending anything.
  if (count < 1 || count > 32767) return port_error(d, last, "\nERROR:(Token) &pulse repeat count range (1-32767).");
  if (read_operand(d, last) != T_INTEGER)
    return port_error(d, last, "\nERROR:(Token) &pulse needs integer data to output");
  auto data = static_cast<uint16_t>(std::strtol(last.text, nullptr, 10) & 0xFFFF);
  if (!pulse_train(d, static_cast<int>(address), static_cast<int>(count), data))
    return port_error(d, last, "\nERROR:(Token) &pulse no response.");
  return end_line(d, last);
}

// Shows a 16-bit value as a signed one: 4095 stays 4095, but 65535 becomes -1.
int16_t int16_of(long v) { return static_cast<int16_t>(v); }
int anal_op(Daq& d, char* buf, size_t cap) { return int_result(buf, cap, d.acq.acquiring ? 1 : 0); }
int t0_op(Daq& d, char* buf, size_t cap) { return int_result(buf, cap, int16_of(d.acq.t0)); }
// The request lines fill bits 0 to 5 only, so this lies between 0 and 63. A status byte of 0xFB,
// with just bit 2 low, gives 1.
int sofint_op(Daq& d, char* buf, size_t cap) { return int_result(buf, cap, int16_of(sample_request_bits(d))); }

}  // namespace

std::span<const Op> acq_ops() {
  // Static, because the span returned only points at the table and must stay valid after the call.
  // The names stand without their leading &.
  static const Op table[] = {
      {"anal", anal_op},
      {"t0", t0_op},
      {"sofint", sofint_op},
      {"print", op_print},
      {"geninterrupt", op_geninterrupt},
      {"inport", op_inport},
      {"outport", op_outport},
      {"in", op_in},
      {"out", op_out},
      {"pulse", op_pulse},
  };
  return table;
}

}  // namespace daq
