// The system's waits run the idle poll: an event buffer that fills while a script waits is
// saved during the wait, not once it is over.
#include <filesystem>
#include <string>

#include "acq/acq.h"
#include "files/files_fixture.h"
#include "platform/sim_lab.h"

namespace daq::test {
namespace {

using IdleWait = FilesTest;

TEST_F(IdleWait, AnEventBufferFillingDuringADelayIsSavedDuringIt) {
  TestDaq t;
  std::string error;
  ASSERT_TRUE(acq_use_lab_text(t.d,
                               "fifo_depth = 4096\n[[source]]\nadc = 0\nrate = 1000.0\n"
                               "peaks = [ { centroid = 1000.0, width = 10.0 } ]\n",
                               error))
      << error;
  // 100 words a file: ten seconds at 1000 events a second fill it a hundred times.
  t.run("disk 1\ndefine spec 4096\nvector 0 spec\ndefine ev 101 type 10\nvector 10 ev\nloadint adc8\n"
        "a\n&delay 10000\ns\n");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator("data/evt0001")) files += entry.is_regular_file();
  EXPECT_GE(files, 90);
  const ArrayDescriptor& ev = t.d.store.array_table[find_array(t.d.store, "ev")];
  EXPECT_EQ(ev.type, 10 + files);
  // Nearly every event was recorded: only those of the few milliseconds between a buffer
  // filling and its save are not.
  const uint64_t sent = t.d.acq.lab->sent(0);
  EXPECT_GE(sent, 9000u);
  EXPECT_GE(static_cast<uint64_t>(files) * 100 + ev.data[0], sent * 9 / 10);
}

}  // namespace
}  // namespace daq::test
