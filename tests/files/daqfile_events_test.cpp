// daqfile on event files: what show, check and csv say of the files the save writes, in both
// forms, and of a damaged one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "files/files_fixture.h"

namespace daq::test {
namespace {

class DaqfileEvents : public FilesTest {};

// Runs daqfile with its arguments; its output (both streams) and exit status.
std::pair<std::string, int> daqfile(const std::string& args, const std::string& prefix = "") {
  FILE* p = popen((prefix + DAQFILE_BINARY + " " + args + " 2>&1").c_str(), "r");
  std::string out;
  char b[4096];
  for (size_t n; (n = std::fread(b, 1, sizeof b, p)) > 0;) out.append(b, n);
  const int status = pclose(p);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST_F(DaqfileEvents, ShowCheckAndCsvOfEventFiles) {
  write_file("ev.010", " 0000002 0000010 0000000 0000003 1231114 0221320\n00000003000040970000000500012291");
  write_file("ev.011", " 0000002 0000011 0000000 0000002 1231114 0221320\n000210010002");
  struct Case {
    const char* args;
    const char* out;
    int status;
  } cases[] = {
      {"show ev.010",
       "event file, words as %08u\n  disk 2, buffer number 10, count 3, date 1231114, time 221320\n"
       "words: 3, ADCs seen: 0 (1), 1 (1), 3 (1)\n",
       0},
      {"check ev.010", "ev.010: sound event file, 3 words (%08u)\n", 0},
      {"csv ev.010", "adc,value\n1,1\n0,5\n3,3\n", 0},
      {"show ev.011", "event file, words as %04x\n  disk 2, buffer number 11, count 2, date 1231114, time 221320\n"
                      "words: 2, ADCs seen: 0 (1), 1 (1)\n", 0},
      {"csv ev.011 hex", "adc,value\n1,1\n0,2\n", 0},
      {"check ev.010 hex", "ev.010: damaged: ev.010:2: more words than the count 0 (the header gives 3 words: the file "
                           "may be in decimal)\n", 1},
      {"show ev.010 extra",
       "usage: daqfile show|check|csv FILE [hex]\n       daqfile export [-f] -o OUT.h5|OUT.csv|OUT.json PATH ...\n", 2},
  };
  for (const Case& c : cases) {
    const auto [out, status] = daqfile(c.args);
    EXPECT_EQ(out, c.out) << c.args;
    EXPECT_EQ(status, c.status) << c.args;
  }
}

// A FIFO named as a file is refused at once, not waited on (a timeout ends daqfile if it waits).
TEST_F(DaqfileEvents, FifosAreRefusedNotWaitedOn) {
  ASSERT_EQ(mkfifo("pipe.010", 0600), 0);
  ASSERT_EQ(mkfifo("pipe.dat", 0600), 0);
  struct Case {
    const char* args;
    const char* out;
    int status;
  } cases[] = {
      {"show pipe.010", "pipe.010: damaged: pipe.010: not a file\n", 1},
      {"check pipe.010 hex", "pipe.010: damaged: pipe.010: not a file\n", 1},
      {"csv pipe.dat", "daqfile: cannot read pipe.dat: not a file\n", 2},
      {"export -o out.h5 pipe.dat",
       "daqfile: skipped pipe.dat: not a file\n"
       "daqfile: no spectrum file, event file or run log to export; out.h5 not written\n",
       2},
  };
  for (const Case& c : cases) {
    const auto [out, status] = daqfile(c.args, "timeout 20 ");
    EXPECT_EQ(out, c.out) << c.args;
    EXPECT_EQ(status, c.status) << c.args;
  }
}

}  // namespace
}  // namespace daq::test
