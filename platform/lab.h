#pragma once
// The simulated laboratory as its TOML file describes it (see lab/README.md): what is
// plugged into the event card and the instrument bus. Reading checks everything, so the
// program never runs on half a laboratory.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/bus_card.h"
#include "platform/event_card.h"
#include "platform/serial_peer.h"

namespace daq {

struct Peak {
  double centroid = 0;  // channel of the 12-bit value
  double width = 0;     // standard deviation, in channels
  double weight = 1;
};

// The distribution of a converted value: peaks over a flat background (weights relative).
struct Spectrum {
  std::vector<Peak> peaks;
  double background = 0;
};

// When a source's events come: at a rate (events per second, random arrival times), or as
// a burst of a fixed number at the first poll after a start.
struct Timing {
  double rate = 0;
  int64_t burst = -1;        // -1: not a burst
  bool every_start = false;  // a burst comes again after every start, not only the first
};

// Events of one ADC.
struct SourceSpec {
  int adc = 0;
  uint16_t tag = 0;
  Spectrum spectrum;
  Timing timing;
};

// Coincidences: ADC 0, 1, ... in consecutive words, one spectrum per member, with a tag word
// per group drawn from a list.
struct GroupSpec {
  int first_adc = 0;  // the ADC of the first member; the others follow in order
  std::vector<Spectrum> members;
  std::vector<uint16_t> tags{0};
  Timing timing;
};

// A literal list of FIFO words.
struct ScriptWord {
  uint16_t word = 0;
  uint16_t tag = 0;
};
struct EventScriptSpec {
  double at = -1;  // seconds since start; -1: at the first poll after a start
  bool every_start = false;
  std::vector<ScriptWord> words;
};

// A recorded event file played back.
struct ReplaySpec {
  std::string path;
  double rate = 0;  // 0: as fast as the FIFO takes them
  std::vector<uint16_t> words;  // the event words, 8-ADC layout
};

struct ModuleSpec {
  enum Kind { kRegisters, kSerial, kPrinter };
  int address = 0;
  Kind kind = kRegisters;
  std::map<int, uint16_t> registers;  // register (0-15) = first value
  double busy_seconds = 0;
  std::string file;  // printer output
};

// The sense input and interrupt pulses used by the channel-scan test handler.
struct SenseSpec {
  double dwell = 0;       // seconds between toggles of the channel-advance input; 0: never
  double pulse_rate = 0;  // test interrupts per second
  std::vector<int> scan_hits;
  std::vector<int16_t> scan_levels;  // input level per scan step, -1 for none
};

struct LabSpec {
  std::string path;  // empty for the built-in laboratory
  uint64_t seed = 1;
  size_t fifo_depth = 1024;
  EventFormat format = EventFormat::k8Adc;
  std::vector<SourceSpec> sources;
  std::vector<GroupSpec> groups;
  std::vector<EventScriptSpec> scripts;
  std::vector<ReplaySpec> replays;
  std::vector<RequestWindow> requests;
  std::vector<ModuleSpec> modules;
  std::vector<SerialInstrumentSpec> serial;
  SenseSpec sense;
};

// The built-in quiet laboratory: both cards, the serial module at 11 with nothing connected,
// the printer at 26 writing printer.txt, no events.
LabSpec quiet_lab();

// Reads a laboratory file (at most 16 MiB, DOS line ends allowed); false with
// "file:line: reason" in error.
bool read_lab_file(const std::string& path, LabSpec& lab, std::string& error);
// The same from a text (name is used in messages and as the base of relative paths).
bool read_lab_text(const std::string& text, const std::string& name, LabSpec& lab, std::string& error);

// Reads a recorded event file: a header line, then the count and the words, as the system's
// event-file save writes them ("%08u" or "%04x" fields with nothing between them) or with
// blanks between them (each decimal, or four hexadecimal digits); DOS line ends allowed, and
// the name found ignoring case. False with "file:line: reason".
bool read_event_file(const std::string& path, std::vector<uint16_t>& words, std::string& error);

}  // namespace daq
