// The commands that combine, copy, clear, integrate and prescale the channels of arrays.
// add, sub and dcopy report on current_output; clear, integrate and prescale write to the
// standard output or the standard error stream, as operators' scripts have always seen them.
#include "arrays/array_commands.h"

#include <cstring>

#include "app/daq.h"
#include "store/array_marks.h"

namespace daq {

namespace {

// A live array of that name; an empty name names none (released slots have empty names).
ArrayDescriptor* live_array(Daq& d, const char* name) {
  if (!name[0]) return nullptr;
  int i = find_array(d.store, name);
  return i < 0 ? nullptr : &d.store.array_table[i];
}

// The one body behind add and sub. The destination is changed in place, channel by channel, so
// both arrays must have the same length. Source and destination may be the same array: add then
// doubles it and sub sets it to 0.
int add_or_sub(Daq& d, bool subtract) {
  char source_name[kTokenChars + 1], dest_name[kTokenChars + 1];
  if (get_token(d, source_name) != T_NAME) return command_fail(d, 1, "\nERROR(add/sub): Need source name.");
  if (get_token(d, dest_name) != T_NAME) return command_fail(d, 2, "\nERROR(add/sub): Need destination name.");
  ArrayDescriptor* source = live_array(d, source_name);
  if (!source) return command_fail(d, 3, "\nERROR(add/sub): Source file %s not defined.", source_name);
  ArrayDescriptor* dest = live_array(d, dest_name);
  if (!dest) return command_fail(d, 4, "\nERROR(add/sub): Destination file %s not defined.", dest_name);
  if (source->length != dest->length)
    return command_fail(d, 5, "\nERROR(add/sub): Source length must be same as destination length.\n");
  // The arithmetic is done in int and cut to 16 bits, so results wrap instead of stopping at the
  // ends: 65535 + 2 is stored as 1, and 3 - 5 as 65534.
  for (int32_t i = 0; i < dest->length; ++i)
    dest->data[i] = static_cast<uint16_t>(subtract ? dest->data[i] - source->data[i] : dest->data[i] + source->data[i]);
  mark_changed(*dest);
  skip_to_eol(d);
  return 0;
}

int add_command(Daq& d) { return add_or_sub(d, false); }
int sub_command(Daq& d) { return add_or_sub(d, true); }

// Copies the channels start to stop of one array, both ends included, into a new array in the slot
// after the last counted one. array_count goes up only at the very end, so a refusal on the way
// leaves the number of arrays as it was.
int dcopy_command(Daq& d) {
  Store& s = d.store;
  char source_name[kTokenChars + 1], dest_name[kTokenChars + 1], buf[kTokenChars + 1];
  if (get_token(d, source_name) != T_NAME) return command_fail(d, 1, "\nERROR(dcopy): Need source name.");
  // An empty name has to be refused here: live_array answers null for it, which further down would
  // pass for a name that is still free.
  if (get_token(d, dest_name) != T_NAME || !dest_name[0]) return command_fail(d, 2, "\nERROR(dcopy): Need destination name.");
  // A name cut to the field could equal an existing array's: longer names are refused.
  if (std::strlen(dest_name) > kArrayNameChars)
    return command_fail(d, 2, "\nERROR(dcopy): Name %.15s... longer than 15 characters.\n", dest_name);
  if (refuse_path_name(d.out(), "dcopy", dest_name)) {
    skip_to_eol(d);
    return 2;
  }
  ArrayDescriptor* source = live_array(d, source_name);
  if (!source) return command_fail(d, 3, "\nERROR(dcopy): Source file %s not defined.", source_name);
  if (live_array(d, dest_name)) return command_fail(d, 4, "\nERROR(dcopy): Destination file %s already defined.", dest_name);

  // Without options the whole source is taken: 0 to 99 for 100 channels.
  int32_t start = 0, stop = source->length - 1;
  // The options may come in either order, and a repeated one replaces the earlier value.
  for (;;) {
    buf[0] = '\0';
    int kind = get_token(d, buf);
    if (kind == T_EOL || kind == T_EOF) break;
    if (kind != T_NAME) return command_fail(d, 5, "\nERROR(dcopy): Bad option '%s'.\n", buf);
    bool is_start = std::strcmp(buf, "start") == 0;
    if (!is_start && std::strcmp(buf, "stop") != 0) return command_fail(d, 6, "\nERROR(dcopy): Bad option '%s'.\n", buf);
    // Emptied before the read so that the message shows '' rather than the option word when the
    // line ends here.
    buf[0] = '\0';
    if (get_token(d, buf) != T_INTEGER)
      return command_fail(d, is_start ? 5 : 6, is_start ? "\nERROR(dcopy): Bad start channel '%s'.\n" : "\nERROR(dcopy): Bad stop channel '%s'.\n", buf);
    // Only a negative start is refused at once. A negative stop is caught by the stop <= start
    // test below, since start is never below 0.
    int32_t value = token_integer(buf);
    // A region before the first channel does not exist.
    if (is_start && value < 0) return command_fail(d, 5, "\nERROR(dcopy): Bad start channel '%s'.\n", buf);
    (is_start ? start : stop) = value;
  }
  if (s.array_count >= kMaxArrays) return command_fail(d, 7, "\nERROR(dcopy): Too many arrays defined.\n");
  if (stop + 1 > source->length) return command_fail(d, 8, "\nERROR(dcopy): Source not that long.\n");
  // Equal ends are refused as well, so a copy has at least two channels.
  if (stop <= start) return command_fail(d, 9, "\nERROR(dcopy): Stop <= start.\n");

  ArrayDescriptor& copy = s.array_table[s.array_count];
  // Both ends count: start 10 and stop 19 give 10 channels.
  int32_t length = stop - start + 1;
  if (length > kMaxArrayLength) return command_fail(d, 10, "\nERROR(dcopy): Array exceeds maximum length of 32767 words.\n");
  copy.header_storage.reset();
  copy.rump_header = nullptr;
  if (source->type == kRump) {
    if (!allocate_rump_header(copy)) return command_fail(d, 12, "\nERROR(get): Not enough memory rump header.\n");
    // The header's contents are copied, not the pointer, so source and copy each keep their own.
    if (source->rump_header) *copy.rump_header = *source->rump_header;
  }
  if (!allocate_channels(copy, length)) {
    release_array(copy);
    return command_fail(d, 11, "\nERROR(get): Not enough memory.\n");
  }
  // The copy starts from the general settings for its length and then takes the source's type; the
  // source's prescale is not carried over.
  reset_array_settings(copy, length);
  copy.uld = static_cast<uint16_t>(stop - start);
  copy.lld = copy.offset = static_cast<uint16_t>(start);
  copy.type = source->type;
  std::memcpy(copy.data, source->data + start, static_cast<size_t>(length) * sizeof(uint16_t));
  set_array_name(copy, dest_name);
  mark_changed(copy);
  s.array_count++;
  skip_to_eol(d);
  return 0;
}

// The run clock's own command resets the accumulated run time (it reads and writes nothing).
void reset_run_time(Daq& d) {
  // The command is looked up by its word in the interpreter's table; if it is not registered, the
  // run time is simply left alone.
  if (auto it = d.interp.commands.find("cleartime"); it != d.interp.commands.end()) it->second->fn(d);
}

// With "*" the live arrays are set to 0, except definitions, whose channels hold their text, and
// the run time is kept. With a name, that one array is filled with an optional value and the run
// time is reset too.
int clear_command(Daq& d) {
  char name[kTokenChars + 1], buf[kTokenChars + 1];
  if (get_token(d, name) != T_NAME) {
    std::fputs("ERROR(clear): Need array name to clear.\n", d.console_out());
    return 2;
  }
  if (std::strcmp(name, "*") == 0) {
    for (int i = 0; i < d.store.array_count; ++i) {
      ArrayDescriptor& a = d.store.array_table[i];
      if (a.live() && a.type != kDefinition && a.data) {
        std::fill(a.data, a.data + a.length, 0);
        mark_changed(a);
      }
    }
    return 0;
  }
  ArrayDescriptor* a = live_array(d, name);
  if (!a) {
    // Standard output is flushed first so that the message on standard error does not overtake
    // earlier output.
    std::fflush(d.console_out());
    std::fprintf(stderr, "ERROR(clear): array %s not found\n", name);
    return 1;
  }
  uint16_t value = 0;
  // Anything but an integer means 0. The value is cut to 16 bits, so 65537 fills the array with 1.
  if (get_token(d, buf) == T_INTEGER) value = static_cast<uint16_t>(token_integer(buf));
  std::fill(a->data, a->data + a->length, value);
  mark_changed(*a);
  reset_run_time(d);
  return 0;
}

// Leaves the sum of the channels start to stop, both included, in store.return1 and prints nothing
// on success. The numbers 1 to 6 tell the failures apart, and return1 is then left as it was.
int integrate_command(Daq& d) {
  FILE* out = d.console_out();
  char name[kTokenChars + 1], buf[kTokenChars + 1];
  if (get_token(d, name) != T_NAME) {
    std::fputs("ERROR(integrat): Need array name to integrate.\n", out);
    return 6;
  }
  ArrayDescriptor* a = live_array(d, name);
  if (!a) {
    std::fprintf(out, "ERROR(integrat): array %s not found\n", name);
    return 5;
  }
  if (get_token(d, buf) != T_INTEGER) {
    std::fputs("ERROR(integrat): bad start\n", out);
    return 1;
  }
  int32_t start = token_integer(buf);
  if (start < 0) {  // a region before the first channel does not exist
    std::fputs("ERROR(integrat): bad start\n", out);
    return 1;
  }
  if (get_token(d, buf) != T_INTEGER) {
    std::fputs("ERROR(integrat): bad stop\n", out);
    return 2;
  }
  int32_t stop = token_integer(buf);
  // Together with the next test this gives 0 <= start < stop < length, which the loop relies on to
  // stay inside the channels.
  if (stop <= start) {
    std::fputs("ERROR(integrat): bad region\n", out);
    return 3;
  }
  if (stop >= a->length) {
    std::fputs("ERROR(integrat): bad region\n", out);
    return 4;
  }
  // For the longest array define allows, the sum is at most 32767 * 65535 = 2147385345, which
  // still fits the signed 32-bit return1.
  uint32_t sum = 0;
  for (int32_t i = start; i <= stop; ++i) sum += a->data[i];
  d.store.return1 = static_cast<int32_t>(sum);
  return 0;
}

int prescale_command(Daq& d) {
  char name[kTokenChars + 1], buf[kTokenChars + 1];
  if (get_token(d, name) != T_NAME) return 2;
  // Each call consumes a token, so it must run once per command and after the name has been read.
  // A missing or non-integer factor gives 0.
  auto factor = [&] { return get_token(d, buf) == T_INTEGER ? static_cast<int16_t>(token_integer(buf)) : int16_t{0}; };
  if (std::strcmp(name, "*") == 0) {
    int16_t n = factor();
    for (int i = 0; i < d.store.array_count; ++i) {
      ArrayDescriptor& a = d.store.array_table[i];
      // "*" reaches only the two spectrum types, whereas a named array gets the factor whatever
      // its type. Released slots of these types are set too but not marked as changed.
      if (a.type == kSpectrum || a.type == kSpectrum2D) {
        a.prescale = a.prescale_count = n;
        if (a.live()) mark_changed(a);
      }
    }
    return 0;
  }
  ArrayDescriptor* a = live_array(d, name);
  if (!a) {
    std::fflush(d.console_out());
    std::fprintf(stderr, "ERROR(prescale): array %s not found\n", name);
    return 1;
  }
  // The count is set along with the factor, so counting starts afresh from the new value.
  a->prescale = a->prescale_count = factor();
  mark_changed(*a);
  return 0;
}

}  // namespace

std::span<const Command> arith_commands() {
  // Static, because the returned span only points at the table and must stay valid after the
  // return.
  static const Command table[] = {
      {"integrate", integrate_command, false},
      {"add", add_command, true},
      {"sub", sub_command, true},
      {"dcopy", dcopy_command, true},
      {"clear", clear_command, true},
      {"prescale", prescale_command, true},
  };
  return table;
}

}  // namespace daq
