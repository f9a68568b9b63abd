// Which arrays hold counts that no file has: what marks them changed, what marks them saved,
// and a run's routed arrays.
#include <gtest/gtest.h>

#include "acq/acq.h"
#include "files/files.h"
#include "files/files_fixture.h"
#include "store/array_marks.h"

namespace daq::test {
namespace {

std::string unsaved_names(const Daq& d) {
  std::string names;
  for (int index : unsaved_arrays(d)) names += (names.empty() ? "" : " ") + std::string(d.store.array_table[index].name);
  return names;
}

class ArrayMarks : public FilesTest {};

// Runs one command line straight through its handler: the command loop would stop the run at
// the end of a test's input.
void command(TestDaq& t, const std::string& line) {
  const std::string word = line.substr(0, line.find(' '));
  t.d.platform.console.open_text(line.substr(word.size()) + "\n");
  t.d.interp.last_kind = T_NAME;
  t.d.interp.commands.at(word)->fn(t.d);
}

TEST_F(ArrayMarks, WhatChangesChannelsAndWhatSavesThem) {
  struct Case {
    const char* lines;
    const char* unsaved;
  } cases[] = {
      {"define f 10 clear 4\nlearn m\nq\n#\n", ""},  // fresh arrays and texts hold nothing to lose
      {"clear a 3\n", "a"},
      {"clear *\n", "a b"},
      {"add a b\n", "b"},
      {"sub a b\n", "b"},
      {"dcopy a c start 2 stop 5\n", "c"},
      {"prescale a 2\n", "a"},
      {"prescale * 0\n", "a b"},
      {"&poke b 3 7\n", "b"},
      {"clear a 3\nsave a\n", ""},
      {"clear a 3\nsave a tag 5\nclear a 1\nget a tag 5 replace\n", ""},
      {"clear a 3\nsave a tag 6\ndelete a\nget a tag 6\n", ""},
      {"clear a 3\nwrite a out\n", ""},
      {"clear a 3\nsave a tag 7\nclear a 1\nget a tag 7\n", "a"},  // refused: a exists, nothing read
      {"clear a 3\nsave nosuch\n", "a"},
  };
  for (const Case& c : cases) {
    TestDaq t("disk 0\ndefine a 10\ndefine b 10\n");
    t.run();
    t.run(c.lines);
    EXPECT_EQ(unsaved_names(t.d), c.unsaved) << c.lines;
  }
}

TEST_F(ArrayMarks, BrokenReadLeavesTheArrayAndItsMarkAsTheyWere) {
  TestDaq t("define a 300\nclear a 9\nwrite a out\n");
  t.run();
  std::string bytes = read_file("out.cdf");
  write_file("out.cdf", bytes.substr(0, bytes.size() / 2));
  t.run("get a replace out\n");  // read into new storage, which a broken file never replaces
  EXPECT_EQ(unsaved_names(t.d), "");
}

TEST_F(ArrayMarks, RoutedArraysCountAsChangedWhileARunIsOn) {
  TestDaq t("disk 0\ndefine a 10\ndefine b 10\ndefine ev 10 type 10\nvector 0 a\nvector 10 ev\nloadint adc8\n");
  t.run();
  EXPECT_EQ(unsaved_names(t.d), "");
  intstate(t.d, 1);
  EXPECT_EQ(unsaved_names(t.d), "a");  // an event buffer holding no words has nothing to lose
  for (const char* line : {"save a", "vector 1 b", "vector 1 off"}) command(t, line);
  ASSERT_TRUE(t.d.acq.acquiring);
  EXPECT_EQ(unsaved_names(t.d), "a b");  // still counting; b was routed during the run
  t.d.store.array_table[2].data[0] = 1;  // one event word waits in the buffer
  intstate(t.d, 0);
  EXPECT_EQ(unsaved_names(t.d), "a b ev");
  t.run("save a\nsave b\n");
  EXPECT_EQ(unsaved_names(t.d), "ev");
  t.run("save *\n");
  EXPECT_EQ(unsaved_names(t.d), "");
}

// The idle poll's save of a full buffer writes the auxiliary blocks too: nothing it wrote
// stays to be saved, as after save *.
TEST_F(ArrayMarks, TheIdlePollsEventFileSaveLeavesWhatItWroteSaved) {
  TestDaq t("disk 0\ndefine aux 10 type 7\ndefine ev 10 type 10\n");
  t.run();
  ArrayDescriptor& aux = t.d.store.array_table[find_array(t.d.store, "aux")];
  aux.data[3] = 5;
  mark_changed(aux);
  ArrayDescriptor& ev = t.d.store.array_table[find_array(t.d.store, "ev")];
  ev.data[0] = 1;  // a word, as a run leaves it
  mark_changed(ev);
  EXPECT_EQ(unsaved_names(t.d), "aux ev");
  save_full_event_buffers(t.d);
  EXPECT_EQ(unsaved_names(t.d), "");
}

}  // namespace
}  // namespace daq::test
