// Single channels of arrays and single characters of texts: &peek, &poke, &peek$.
#include <cstring>

#include "app/daq.h"
#include "lang/ops_common.h"
#include "store/array_marks.h"

namespace daq {

namespace {

// The message is itself the format string and arg its only argument, so a literal percent sign
// must be doubled. Pass the operand read last: end_line uses its kind to tell whether the line is
// already used up.
int refuse(Daq& d, const Operand& last, const char* message, const char* arg = "") {
  std::fprintf(d.out(), message, arg);
  return end_line(d, last);
}

// "%u\n" of a 16-bit number: the text of these values ends with a newline.
int unsigned_result(char* buf, size_t cap, uint16_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%u\n", value);
  return value_result(buf, cap, text, T_INTEGER);
}

int peek_op(Daq& d, char* buf, size_t cap) {
  Operand name, channel;
  if (read_operand(d, name) != T_NAME) return refuse(d, name, "\nERROR(Token): &peek needs array name.\n");
  if (read_operand(d, channel) != T_INTEGER) return refuse(d, channel, "\nERROR(Token): &peek needs channel number.\n");
  int i = find_live_array(d, name.text);
  // The name is at fault, but channel is passed because it was the last token read.
  if (i < 0) return refuse(d, channel, "\nERROR(Token): &peek array %s not defined.\n", name.text);
  const ArrayDescriptor& a = d.store.array_table[i];
  int32_t ch = token_integer(channel.text);
  // Channels run from 0 to length - 1: with length 256, 255 is read and 256 refused. An array
  // without data is refused before the pointer is used.
  if (ch < 0 || ch >= a.length || !a.data) return refuse(d, channel, "\nERROR(Token): &peek channel out of range.\n");
  return unsigned_result(buf, cap, a.data[ch]);
}

int poke_op(Daq& d, char*, size_t) {
  Operand name, channel, value;
  if (read_operand(d, name) != T_NAME) return refuse(d, name, "\nERROR(Token): &poke needs array name\n");
  if (read_operand(d, channel) != T_INTEGER) return refuse(d, channel, "\nERROR(Token): &poke needs offset\n");
  int i = find_live_array(d, name.text);
  if (i < 0) return refuse(d, channel, "\nERROR(Token): &poke Array %s not defined\n", name.text);
  ArrayDescriptor& a = d.store.array_table[i];
  int32_t ch = token_integer(channel.text);
  if (ch < 0 || ch >= a.length || !a.data)
    return refuse(d, channel, "\nERROR(Token): &poke channel exceeds array length.\n");
  // Read only after array and channel have passed, so an earlier refusal drops the value with the
  // rest of the line.
  if (read_operand(d, value) != T_INTEGER) {
    std::fprintf(d.out(), "\nERROR(Token): &poke needs integer value to poke %s(%d)\n", token_spelling(value), value.kind);
    return end_line(d, value);
  }
  // Keeps the low 16 bits: 70000 is stored as 4464.
  a.data[ch] = static_cast<uint16_t>(token_integer(value.text) & 0xFFFF);
  // Reached only after a store; a refused poke leaves the array and its mark alone.
  mark_changed(a);
  return kGoOn;
}

int peek_text_op(Daq& d, char* buf, size_t cap) {
  Operand text, position;
  if (read_operand(d, text), text.ended()) return refuse(d, text, "\nERROR(Token): &peek$ needs string name.\n");
  if (read_operand(d, position) != T_INTEGER)
    return refuse(d, position, "\nERROR(Token): &peek$ needs element number.\n");
  int32_t i = token_integer(position.text);
  // A position equal to the length is accepted and reads the terminating zero: for "abc", 3 gives
  // 0 and 4 is refused. Testing for negatives first keeps the cast to size_t from wrapping.
  if (i < 0 || static_cast<size_t>(i) > std::strlen(text.text))
    return refuse(d, position, "\nERROR(Token): &peek$ element > string length\n");
  // The character is taken as a signed byte, as the PC did: codes above 127 give 65408 up.
  auto code = static_cast<signed char>(text.text[i]);
  // Widening the signed code to 16 bits copies its sign: 65 stays 65, byte 255 becomes 65535.
  return unsigned_result(buf, cap, static_cast<uint16_t>(code));
}

}  // namespace

// The table is static because the returned span only points at it and must stay valid after the
// call.
std::span<const Op> peek_ops() {
  static const Op table[] = {
      {"peek", peek_op},
      {"poke", poke_op},
      {"peek$", peek_text_op},
  };
  return table;
}

}  // namespace daq
