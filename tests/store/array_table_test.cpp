// The array table's lookup by name: the index against a plain scan of the table, through
// every command that changes names.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "support/test_daq.h"

namespace daq::test {
namespace {

int scan(const Store& s, const char* name) {
  if (!name[0]) return -1;
  for (int i = 0; i < s.array_count; ++i)
    if (std::strcmp(s.array_table[i].name, name) == 0) return i;
  return -1;
}

// Defines, copies, renames and deletes at random over a small set of names (so that
// names come and go and come back), checking every name after each command.
TEST(ArrayTable, TheIndexFindsWhatAScanFinds) {
  const std::string names[] = {"a", "b", "Spec", "spec", "SPEC", "x1", "x2", "longname_15char", "q", "def"};
  std::mt19937 random(7);
  auto pick = [&] { return names[random() % std::size(names)]; };
  TestDaq t;
  for (int step = 0; step < 3000 && t.d.store.array_count < kMaxArrays; ++step) {
    std::string line;
    const unsigned op = random() % 20;
    if (op < 2) line = "define " + pick() + " 4";
    else if (op == 2) line = "dcopy " + pick() + " " + pick();
    else if (op < 15) line = "drename " + pick() + " " + pick();
    else line = "delete " + pick();
    t.run(line + "\n");
    for (const std::string& n : names)
      ASSERT_EQ(find_array(t.d.store, n.c_str()), scan(t.d.store, n.c_str())) << "after " << line << ": " << n;
  }
  EXPECT_GT(t.d.store.renames, 100u);
  EXPECT_EQ(find_array(t.d.store, ""), -1);
}

TEST(ArrayTable, DeletedSlotsStayAndNamesAreFreeAgain) {
  TestDaq t("define Spec 10\ndefine spec 20\ndelete spec\ndefine spec 30\ndrename Spec other\n");
  t.run();
  EXPECT_EQ(find_array(t.d.store, "spec"), 2);
  EXPECT_EQ(t.d.store.array_table[2].length, 30);
  EXPECT_EQ(find_array(t.d.store, "Spec"), -1);
  EXPECT_EQ(find_array(t.d.store, "other"), 0);
  EXPECT_FALSE(t.d.store.array_table[1].live());
}

// Entries written straight into the table, as the file readers and the tests do, are found
// once they are counted; a count set back forgets them.
TEST(ArrayTable, EntriesCountedByHandAreFound) {
  Store s;
  EXPECT_EQ(find_array(s, "h"), -1);
  set_array_name(s.array_table[0], "h");
  EXPECT_EQ(find_array(s, "h"), -1);  // not counted yet
  s.array_count = 1;
  EXPECT_EQ(find_array(s, "h"), 0);
  s.array_count = 0;
  EXPECT_EQ(find_array(s, "h"), -1);
}

}  // namespace
}  // namespace daq::test
