// Every member end to end on its experiment's laboratory file (lab/handlers): the sources
// produce the coincidence groups and tag words the handler expects, and each group, tag and
// single arrives in its vectors. Every vector is routed, as in a run that keeps everything.
#include "tests/acq/handlers_fixture.h"

namespace daq::test {
namespace {

// Weights may be negative. Weights 1 and -1 with an expected sum of 0 state that two vectors hold
// equally many counts, whatever that number is, which suits an unknown tag whose share of the
// events is random.
struct Total {
  std::vector<std::pair<int, int>> weighted;  // vector, weight
  uint64_t expected;                          // the weighted sum of their counts
};

// The settings run after the routing and before loadint, so they must end in a line feed when they
// are not empty.
struct LabCase {
  const char* lab;
  const char* handler;
  const char* settings;
  std::vector<Total> totals;
};

// Gives all listed vectors weight 1: their counts together must make up the expected number,
// however the tags divide the events among them.
std::vector<std::pair<int, int>> each(std::initializer_list<int> vectors) {
  std::vector<std::pair<int, int>> v;
  for (int x : vectors) v.push_back({x, 1});
  return v;
}

uint64_t total_of(Daq& d, int vector) {
  const ArrayDescriptor* a = routed_array(d, vector);
  uint64_t n = 0;
  // A vector without an array counts as 0, because the loop condition tests the pointer before its
  // length.
  for (int32_t i = 0; a && i < a->length; ++i) n += a->data[i];
  return n;
}

TEST(HandlersLab, EveryMemberOnItsLaboratory) {
  // In the vkr case a chain with a known tag adds one count at weight 5, and one with the unknown
  // tag adds five counts at weight 1 in vector 89. Both come to 5 per chain, so 1000 chains give
  // 5000.
  const LabCase cases[] = {
      {"tgr", "tgr_oct99", "", {{each({0, 10, 20, 30, 40, 50, 100}), 1000}, {each({96, 97, 98}), 300},
                                {{{109, 1}, {100, -1}}, 0}}},
      {"tgr", "tgr_oct98", "", {{each({0}), 1000}, {each({97, 98, 99}), 300}}},
      {"kevo", "kevov4s8", "", {{each({0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}), 1000},
                                {each({131, 133, 135}), 300}, {{{130, 1}, {120, -1}}, 0}}},
      {"kevo", "kevov4s4", "", {{each({10, 20, 30, 40, 50, 120}), 1000}, {{{130, 1}, {120, -1}}, 0}}},
      {"tunnel", "t13jul99", "", {{each({0, 10, 20, 30, 40, 50, 60, 70, 80, 90}), 1000}, {each({98, 99}), 200},
                                  {{{89, 1}, {90, -1}}, 0}}},
      {"tunnel", "t10may00", "", {{each({0, 10, 20, 30, 40, 50, 60, 70, 80, 90}), 1000}, {each({98, 99}), 200}}},
      {"hallvard", "hallvard", "", {{each({0, 20, 40, 60, 80, 100}), 1000}, {each({97, 98, 99}), 300},
                                    {{{120, 1}, {100, -1}}, 0}}},
      {"hallv99", "hallv99", "", {{each({0}), 1000}, {each({10}), 500}, {each({20, 21}), 200}}},
      {"tfission", "tfission", "", {{each({80}), 500}, {each({0, 10, 20, 30, 40, 50, 60, 70, 100}), 1000},
                                    {each({98, 99}), 200}, {{{109, 1}, {100, -1}}, 0}}},
      // A chain with the unknown tag counts it once per event (five) and is dropped.
      {"vkr", "vkr99", "flags 15\n", {{{{0, 5}, {10, 5}, {20, 5}, {30, 5}, {40, 5}, {50, 5}, {60, 5}, {70, 5}, {89, 1}}, 5000},
                                      {each({98, 99}), 200}}},
      {"pxr", "pxr1", "", {{each({0}), 1000}, {each({2}), 1000}}},
      {"pxr", "pxr2", "", {{each({0}), 1000}, {each({2}), 1000}, {each({1}), 0}}},
      {"goni", "goni18jul", "", {{each({0, 1, 2}), 300}, {each({3}), 100}, {each({13}), 100}}},
      {"met", "met27aug", "", {{each({0}), 1000}, {each({1}), 1000}, {each({3}), 100}}},
      {"emil", "emil99", "", {{each({3}), 1000}, {each({5}), 1000}, {each({1}), 500}, {each({2}), 500},
                              {each({6}), 100}, {each({7}), 100}}},
  };
  for (const LabCase& c : cases) {
    SCOPED_TRACE(std::string(c.lab) + " " + c.handler);
    LabSpec lab;
    std::string error;
    // A file that cannot be read ends the whole test here, so the cases after it are not run.
    ASSERT_TRUE(read_lab_file(std::string(DAQ_SHIPPED_DIR) + "/lab/handlers/" + c.lab + ".toml", lab, error)) << error;
    std::string setup;
    // Each vector gets an array of its own, named after its number, so a count in one vector
    // cannot be mistaken for a count in another.
    for (int v = 0; v < kVectors; ++v)
      setup += "define v" + std::to_string(v) + " 4096\nvector " + std::to_string(v) + " v" + std::to_string(v) + "\n";
    // The commands are only queued at this point. The laboratory must be attached before t.run()
    // carries them out, because "a" starts the run that draws from it.
    TestDaq t(setup + c.settings + "loadint " + c.handler + "\na\ns\n");
    ASSERT_TRUE(acq_use_lab(t.d, lab, error)) << error;
    t.run();
    // A lost event would break up a group and spoil the sums, so this check separates an overflow
    // from a routing error.
    EXPECT_EQ(t.d.acq.lab->card().lost(), 0u);
    for (const Total& total : c.totals) {
      // The sum is signed because negative weights can take it below zero.
      int64_t sum = 0;
      std::string which;
      for (auto [v, w] : total.weighted) {
        sum += w * static_cast<int64_t>(total_of(t.d, v));
        which += std::to_string(v) + " ";
      }
      EXPECT_EQ(sum, static_cast<int64_t>(total.expected)) << which;
    }
  }
}

TEST(HandlersLab, GroupsFromAFirstAdcAndScanLevelsAreChecked) {
  struct Case {
    const char* toml;
    const char* reason;  // empty: accepted
  };
  // A group occupies consecutive ADCs. Three members from ADC 5 fill 5, 6 and 7, the last of the
  // eight; from ADC 6 only two fit. With the 4adc format ADC 4 is already out of range. Scan
  // levels are accepted at -1, 0 and 255 and refused at 256.
  const Case cases[] = {
      {"[[group]]\nburst = 1\nfirst_adc = 5\nmembers = [{background = 1.0}, {background = 1.0}, {background = 1.0}]\n", ""},
      {"[[group]]\nburst = 1\nfirst_adc = 6\nmembers = [{background = 1.0}, {background = 1.0}, {background = 1.0}]\n",
       "a group needs 1 to 2 'members'"},
      {"format = \"4adc\"\n[[group]]\nburst = 1\nfirst_adc = 4\nmembers = [{background = 1.0}]\n", "first_adc"},
      {"[sense]\nscan_levels = [0, 255, -1]\n", ""},
      {"[sense]\nscan_levels = [256]\n", "scan_levels"},
  };
  for (const Case& c : cases) {
    LabSpec lab;
    std::string error;
    const bool ok = read_lab_text(c.toml, "lab", lab, error);
    EXPECT_EQ(ok, *c.reason == '\0') << c.toml << error;
    // For accepted texts the reason is empty, and an empty string is found in any message, so this
    // line tests only the refusals.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace daq::test
