// What the program asks of its process at start: its soft limit of open descriptors raised
// to the hard limit (within kOpenFileReserve), never lowered.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "platform/process.h"

namespace daq::test {
namespace {

TEST(ProcessLimits, OpenFilesAreRaisedToTheHardLimitAndNeverLowered) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const rlim_t want = saved.rlim_max == RLIM_INFINITY || saved.rlim_max > static_cast<rlim_t>(kOpenFileReserve)
                          ? static_cast<rlim_t>(kOpenFileReserve)
                          : saved.rlim_max;
  if (want < 300) GTEST_SKIP() << "the hard limit of open files is " << saved.rlim_max;
  rlimit low = saved;
  low.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  raise_open_file_limit();
  rlimit now{};
  getrlimit(RLIMIT_NOFILE, &now);
  EXPECT_EQ(now.rlim_cur, want);
  EXPECT_EQ(now.rlim_max, saved.rlim_max);
  raise_open_file_limit();  // already there: unchanged
  getrlimit(RLIMIT_NOFILE, &now);
  EXPECT_EQ(now.rlim_cur, want);
  setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace
}  // namespace daq::test
