// The commands that create, remove, rename and list arrays: define, learn, delete, drename, q.
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "app/daq.h"
#include "lang/waits.h"

namespace daq {

namespace {

// One more than the longest definition text, which is 1023 characters.
inline constexpr size_t kLearnChars = 1024;

// A failure whose message has been written.
int refused(Daq& d, int number) {
  skip_to_eol(d);
  return number;
}

// Reads a name operand; the kind read, with name cut to nothing when too long.
int read_name(Daq& d, char* name, bool& too_long) {
  char buf[kTokenChars + 1] = "";  // a line end leaves no text: the buffer is not read undefined
  int kind = get_token(d, buf);
  too_long = std::strlen(buf) > kArrayNameChars && kind == T_NAME;
  // A token that is not a name leaves name empty. A name that is too long is left as its first 15
  // characters, for the caller's message, so the caller must test too_long and not just the text.
  // name needs room for kArrayNameChars + 1.
  std::strncpy(name, kind == T_NAME ? buf : "", kArrayNameChars);
  name[kArrayNameChars] = '\0';
  if (too_long) std::snprintf(name, kArrayNameChars + 1, "%.15s", buf);
  return kind;
}

// Builds the array in the slot after the last counted one; even the name is read straight into it.
// The slot joins the table only when array_count goes up at the end, so each refusal before that
// leaves the number of arrays unchanged.
int define_command(Daq& d) {
  Store& s = d.store;
  if (s.array_count >= kMaxArrays) return command_fail(d, 1, "\nERROR(define): Too many arrays defined.\n");
  ArrayDescriptor& a = s.array_table[s.array_count];
  char buf[kTokenChars + 1];
  bool too_long = false;
  if (read_name(d, a.name, too_long) != T_NAME || !a.name[0])
    return command_fail(d, 2, "\nERROR(define): Need name of array.\n");
  if (too_long) return command_fail(d, 2, "\nERROR(define): Name %s... longer than 15 characters.\n", a.name);
  if (refuse_path_name(d.out(), "define", a.name)) return refused(d, 2);
  if (find_array(s, a.name) >= 0) return command_fail(d, 3, "\nERROR(define): Array %s already defined.\n", a.name);
  if (get_token(d, buf) != T_INTEGER) return command_fail(d, 4, "\nERROR(define): Array length not an integer.\n");

  int32_t length = token_integer(buf);
  uint16_t fill = 0;
  uint16_t type = 0;
  int16_t prescale = 0;
  // Options come in any order up to the line's end, and a repeated one replaces the earlier value.
  // Nothing is allocated until the whole line has been accepted.
  for (;;) {
    int kind = get_token(d, buf);
    if (kind == T_EOL || kind == T_EOF) break;
    if (kind != T_NAME) return command_fail(d, 5, "\nERROR(define): Bad option '%s'\n", buf);
    if (!std::strcmp(buf, "type")) {
      kind = get_token(d, buf);
      // The type is the word rump, in upper or lower case, or a plain number; other words are
      // refused. The option words themselves must be in lower case.
      if (kind == T_NAME && !strcasecmp(buf, "rump")) type = kRump;
      else if (kind == T_INTEGER) type = static_cast<uint16_t>(token_integer(buf));
      else return command_fail(d, 6, "\nERROR(define): Bad type '%s'\n", kind == T_NAME || kind == T_FLOATING ? buf : "");
    } else if (!std::strcmp(buf, "clear")) {
      if (get_token(d, buf) != T_INTEGER) return command_fail(d, 7, "\nERROR(define): Bad clear value '%s'\n", buf);
      // Cut to 16 bits: a clear value of 70000 fills the channels with 4464.
      fill = static_cast<uint16_t>(token_integer(buf));
    } else if (!std::strcmp(buf, "prescale")) {
      if (get_token(d, buf) != T_INTEGER) return command_fail(d, 7, "\nERROR(define): Bad prescale value '%s'\n", buf);
      prescale = static_cast<int16_t>(token_integer(buf));
    } else {
      return command_fail(d, 8, "\nERROR(define): Bad option '%s'\n", buf);
    }
  }
  if (length > kMaxArrayLength)
    return command_fail(d, 9, "\nERROR(define): Array exceeds maximum length of 32767 words.\n");
  if (!allocate_channels(a, length)) return command_fail(d, 10, "\nERROR(define): Not enough memory.\n");
  reset_array_settings(a, length);
  // Type and prescale follow the general reset so that the operator's options have the last word.
  a.type = type;
  a.prescale = a.prescale_count = prescale;
  for (int32_t i = 0; i < length; ++i) a.data[i] = fill;
  if (d.interp.level == 0) std::fprintf(d.out(), "\nArray %s defined, length %d", a.name, length);
  if (type == kRump && !allocate_rump_header(a)) {
    // The channels were already allocated, so they are given back; the uncounted slot must not go
    // on holding them.
    a.storage.reset();
    a.data = nullptr;
    return command_fail(d, 12, "\nERROR(get): Not enough memory rump header.\n");
  }
  s.array_count++;
  skip_to_eol(d);
  return 0;
}

// A refused "learn": its text up to the closing "#" is dropped as well, so that none of it
// runs as commands; then the rest of the "#" line. The message, when not written already.
int refuse_learn(Daq& d, int number, const char* fmt, const char* arg = "") {
  if (*fmt) std::fprintf(d.out(), fmt, arg);
  Interp& r = d.interp;
  // If the input had already ended, there is no text left to drop.
  if (r.last_kind != T_EOF) {
    int c;
    while ((c = read_raw_char(d)) >= 0 && c != '#') {
    }
    // Raw reading bypasses get_token, so last_kind is set by hand for skip_to_eol: T_NAME while
    // the "#" line still has a rest to discard, T_EOF when the input is over.
    r.last_kind = c < 0 ? T_EOF : T_NAME;
  }
  skip_to_eol(d);
  return number;
}

// Stores the text up to "#" as an array of type kDefinition, one character to a channel. Refusals
// before the text is read go through refuse_learn, which drops the text; a plain command_fail
// there would leave it to be run as commands.
int learn_command(Daq& d) {
  Store& s = d.store;
  if (s.array_count >= kMaxArrays) return refuse_learn(d, 1, "\nERROR(learn): Too many defitions.\n");
  ArrayDescriptor& a = s.array_table[s.array_count];
  bool too_long = false;
  if (read_name(d, a.name, too_long) != T_NAME || !a.name[0])
    return refuse_learn(d, 2, "\nERROR(learn): Need name of definition.\n");
  if (too_long) return refuse_learn(d, 2, "\nERROR(learn): Name %s... longer than 15 characters.\n", a.name);
  if (refuse_path_name(d.out(), "learn", a.name)) return refuse_learn(d, 2, "");
  if (find_array(s, a.name) >= 0) return refuse_learn(d, 3, "\nERROR(learn): %s already defined.\n", a.name);
  // The length is not known until the text has been read, so the settings are made for 0 and
  // a.length is filled in after the allocation.
  reset_array_settings(a, 0);
  a.uld = a.cg = 0;
  a.type = kDefinition;

  // The text is read raw, up to the first "#"; the input's end or a full buffer also ends
  // it, and such a definition is refused rather than stored cut.
  std::string text;
  bool closed = false;
  // From here on the flag is about the text, no longer about the name.
  too_long = false;
  for (;;) {
    int c = read_raw_char(d);
    if (c < 0) break;
    if (c == '#') {
      closed = true;
      break;
    }
    // Tested before the character is added: 1023 characters followed by "#" are accepted, and a
    // 1024th sets the flag. Reading goes on to the "#" all the same, but nothing more is stored.
    if (text.size() == kLearnChars - 1) too_long = true;
    if (!too_long) text.push_back(static_cast<char>(c));
  }
  // Tested before too_long, so a text that is both unclosed and too long is reported as unclosed.
  // The name is wiped because it already stands in the slot.
  if (!closed) {
    std::fputs("\nERROR(learn): End of input before the closing #.\n", d.out());
    a.name[0] = '\0';
    d.interp.last_kind = T_EOF;
    return 11;
  }
  d.interp.last_kind = T_NAME;  // the rest of the "#" line is still to be discarded
  if (too_long) {
    // The whole text up to its "#" has been dropped, so none of it runs as commands.
    a.name[0] = '\0';
    return command_fail(d, 11, "\nERROR(learn): Definition longer than 1023 characters.\n");
  }
  skip_to_eol(d);
  int32_t length = static_cast<int32_t>(text.size());
  if (!allocate_channels(a, length)) return command_fail(d, 10, "\nERROR(learn): Not enough memory.\n");
  a.length = length;
  // Through unsigned char, so that a byte above 127 keeps its value: 0xE9 is stored as 233, where
  // a signed char would give 65513.
  for (int32_t i = 0; i < length; ++i) a.data[i] = static_cast<unsigned char>(text[i]);
  if (d.interp.verbose) std::fprintf(d.out(), "\n %s defined, length %d", a.name, length);
  s.array_count++;
  skip_to_eol(d);
  return 0;
}

// Releases the slot but does not lower array_count, so the other arrays keep their indexes. Loops
// over the table must therefore skip slots that are not live, as q does.
int delete_command(Daq& d) {
  char name[kTokenChars + 1];
  if (get_token(d, name) != T_NAME) return command_fail(d, 1, "\nERROR(delete): Need name of array to delete.\n");
  int i = find_array(d.store, name);
  if (i < 0) return command_fail(d, 2, "\nERROR(delete): Array %s not defined.\n", name);
  release_array(d.store.array_table[i]);
  skip_to_eol(d);
  return 0;
}

// All checks come before rename_array, so a refused command leaves the old name in place.
int drename_command(Daq& d) {
  char old_name[kTokenChars + 1], new_name[kTokenChars + 1];
  if (get_token(d, old_name) != T_NAME) return command_fail(d, 1, "\nERROR(drename): Need name of array to rename.\n");
  int i = find_array(d.store, old_name);
  if (i < 0) return command_fail(d, 2, "\nERROR(drename): Array %s not defined.\n", old_name);
  if (get_token(d, new_name) != T_NAME || !new_name[0])
    return command_fail(d, 3, "\nERROR(drename): Need new name of array.\n");
  if (std::strlen(new_name) > kArrayNameChars)
    return command_fail(d, 3, "\nERROR(drename): Name %.15s... longer than 15 characters.\n", new_name);
  if (refuse_path_name(d.out(), "drename", new_name)) return refused(d, 3);
  // This also refuses renaming an array to the name it already has.
  if (find_array(d.store, new_name) >= 0)
    return command_fail(d, 4, "\nERROR(drename): Array %s already defined.\n", new_name);
  rename_array(d.store, i, new_name);
  skip_to_eol(d);
  return 0;
}

// Available physical pages times the page size: 1000 pages of 4096 bytes give 4096000. sysconf
// answers -1 on failure, which is shown as 0.
unsigned long free_core_bytes() {
  long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? static_cast<unsigned long>(pages) * static_cast<unsigned long>(size) : 0;
}

// The soft limit on the stack, not the amount in use. 0 stands for unlimited or unknown, and a
// limit too large for 32 bits is shown as 4294967295.
unsigned stack_bytes() {
  struct rlimit rl;
  if (getrlimit(RLIMIT_STACK, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return 0;
  return rl.rlim_cur > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned>(rl.rlim_cur);
}

// The headings are spaced to the widths q_command prints: 15 for the name, 10 for the length, 6
// each for type and prescale. Change both together.
void listing_header(FILE* out) { std::fputs("\n           NAME    LENGTH  TYPE  PRES    ADDRESS", out); }

int q_command(Daq& d) {
  skip_to_eol(d);
  FILE* out = d.out();
  d.platform.screen.clear();
  std::fputs(d.acq.handler_description, out);
  listing_header(out);
  // The heading counts as the first line, so the listing pauses after every 20 arrays and starts a
  // new screen with its own heading.
  int lines = 1;
  for (int i = 0; i < d.store.array_count; ++i) {
    const ArrayDescriptor& a = d.store.array_table[i];
    if (!a.live()) continue;
    std::fprintf(out, "\n%15s%10lu%6i%6i  %p", a.name, static_cast<unsigned long>(a.length), a.type,
                 a.prescale, static_cast<const void*>(a.data));
    if (a.type == kDefinition) {
      std::fputc(' ', out);
      // A definition shows at most its first 30 characters, with line ends as ";" so that the
      // entry stays on one line.
      for (int32_t k = 0; k < a.length && k < 30; ++k) {
        int c = a.data[k] & 0xFF;
        std::fputc(c == '\n' ? ';' : c, out);
      }
    }
    if (++lines >= 21) {
      press_enter(d);
      d.platform.screen.clear();
      listing_header(out);
      lines = 1;
    }
  }
  std::fprintf(out, "\n\nFree core is: %lu bytes, Stack is: %u\n", free_core_bytes(), stack_bytes());
  return 0;
}

}  // namespace

std::span<const Command> array_commands() {
  // "def" and "define" share one function, so their messages all say define. The table is static
  // because the span returned only refers to it.
  static const Command table[] = {
      {"delete", delete_command, false},
      {"define", define_command, true},
      {"def", define_command, true},
      {"drename", drename_command, true},
      {"q", q_command, false},
      {"learn", learn_command, false},
  };
  return table;
}

}  // namespace daq
