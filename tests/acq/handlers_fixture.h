#pragma once
// One case of an event handler: an event script in the laboratory, the routing of the vectors
// it touches, and the counts every routed array must then hold (all other channels zero) and
// the entries of every event buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "acq/primitives.h"
#include "tests/acq/acq_fixture.h"

namespace daq::test {

struct Count {
  int vector;
  int channel;
  int count;
  bool operator==(const Count&) const = default;
};

struct Buffer {
  int vector;
  std::vector<uint16_t> words;
};

struct HandlerCase {
  const char* name;
  const char* handler;
  std::string events;            // the words of the event script: [adc, value, tag], ...
  std::string settings;          // commands after the routing (t0, flags, gate, rgate ...)
  std::vector<int> histograms = {};  // vectors routed to 4096-channel arrays
  std::vector<Count> counts = {};    // every non-zero channel of those arrays
  std::vector<Buffer> buffers = {};  // vectors routed to event buffers, with their entries
};

inline std::string lab_with_events(const std::string& events, const char* format = "8adc") {
  return std::string("format = \"") + format + "\"\nfifo_depth = 4096\n[[events]]\nwords = [" +
         events + "]\n";
}

inline std::string routing_commands(const HandlerCase& c) {
  std::string s;
  for (int v : c.histograms)
    s += "define h" + std::to_string(v) + " 4096\nvector " + std::to_string(v) + " h" + std::to_string(v) + "\n";
  for (const Buffer& b : c.buffers)
    s += "define e" + std::to_string(b.vector) + " 64 type 10\nvector " + std::to_string(b.vector) + " e" +
         std::to_string(b.vector) + "\n";
  return s;
}

// The non-zero channels of the arrays routed to the given vectors, in vector and channel order.
inline std::vector<Count> counts_of(Daq& d, const std::vector<int>& vectors) {
  std::map<std::pair<int, int>, int> found;
  for (int v : vectors) {
    const ArrayDescriptor* a = routed_array(d, v);
    if (!a) continue;
    for (int32_t ch = 0; ch < a->length; ++ch)
      if (a->data[ch]) found[{v, ch}] = a->data[ch];
  }
  std::vector<Count> out;
  for (auto& [key, n] : found) out.push_back({key.first, key.second, n});
  return out;
}

inline std::vector<uint16_t> buffer_of(Daq& d, int vector) {
  const ArrayDescriptor* a = routed_array(d, vector);
  if (!a) return {};
  return std::vector<uint16_t>(a->data + 1, a->data + 1 + a->data[0]);
}

inline std::vector<Count> sorted(std::vector<Count> v) {
  std::sort(v.begin(), v.end(), [](const Count& a, const Count& b) {
    return a.vector != b.vector ? a.vector < b.vector : a.channel < b.channel;
  });
  return v;
}

inline std::ostream& operator<<(std::ostream& o, const Count& c) {
  return o << "{" << c.vector << ", " << c.channel << ", " << c.count << "}";
}

// Runs a case through the whole path: laboratory, FIFO, handler, routing, arrays. Returns what
// the run wrote.
inline std::string run_case(const HandlerCase& c, const char* format = "8adc") {
  SCOPED_TRACE(c.name);
  LabDaq t(lab_with_events(c.events, format),
           routing_commands(c) + c.settings + "\nloadint " + c.handler + "\na\ns\n");
  std::string out = t.run();
  EXPECT_EQ(counts_of(t.d, c.histograms), sorted(c.counts)) << c.name;
  for (const Buffer& b : c.buffers) EXPECT_EQ(buffer_of(t.d, b.vector), b.words) << c.name << " buffer " << b.vector;
  return out;
}

}  // namespace daq::test
