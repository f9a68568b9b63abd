// Ctrl-C inside the program: what was running at the keyboard or in scripts ends, the
// program goes on. The signal's note is stood in for by a poller that notes the interrupt
// when the manual clock reaches a time (or, for loops that never wait, after some polls).
#include <string>

#include "lang/script_ops_fixture.h"
#include "platform/poller.h"

namespace daq::test {
namespace {

class CtrlCAt : public Poller {
 public:
  CtrlCAt(Platform& p, double seconds) : p_(p), at_(seconds) { p_.add_poller(this); }
  ~CtrlCAt() override { p_.remove_poller(this); }
  void poll_now() override {
    if (!done_ && (p_.clock.seconds() >= at_ || ++polls_ > 5000)) {
      done_ = true;
      p_.note_interrupt();
    }
  }

 private:
  Platform& p_;
  double at_;
  bool done_ = false;
  int polls_ = 0;
};

using Interrupt = ScriptTest;

struct InterruptCase {
  const char* what;
  std::string script;   // t.daq, started from the keyboard ("" for none)
  std::string keyboard;  // the keyboard lines; "&type next" follows them
};

TEST_F(Interrupt, EndsWhatRunsAndTheKeyboardGoesOn) {
  const InterruptCase cases[] = {
      {"a delay in a script", "&delay 10000\n&type after\n", "t"},
      {"a tight loop", ";top\n&goto top\n", "t"},
      {"a counting loop, its lines compiled", ";top\n&add 1 &1\n&goto top\n", "t"},
      {"a loop two levels down", "u\n&type after\n", "t"},
      {"a delay at the keyboard", "", "&delay 10000"},
      {"a replay", "", "learn w\n&delay 10000\n&type after\n#\nw"},
  };
  for (const InterruptCase& c : cases) {
    TestDaq fresh;
    CtrlCAt ctrl_c(fresh.d.platform, 1.0);
    write_file("t.daq", c.script);
    write_file("u.daq", ";top\n&delay 10\n&goto top\n");
    std::string out = fresh.run(c.keyboard + "\n&type next\n");
    EXPECT_NE(out.find("\nInterrupted.\n\nDAQ> "), std::string::npos) << c.what << out;
    EXPECT_EQ(out.find("after"), std::string::npos) << c.what << out;
    EXPECT_NE(out.find("\nnext "), std::string::npos) << c.what << out;
    EXPECT_LT(fresh.d.platform.clock.seconds(), 2.0) << c.what;
    EXPECT_EQ(fresh.d.interp.level, 0);
    EXPECT_FALSE(fresh.d.platform.interrupted());
  }
}

TEST_F(Interrupt, TheRunGoesOn) {
  TestDaq fresh;
  CtrlCAt ctrl_c(fresh.d.platform, 0.5);
  write_file("t.daq", "a\n&delay 5000\ns\n");
  // A script cannot start while the run goes on.
  std::string out = fresh.run("loadint adc8\nt\nt\n");
  EXPECT_NE(out.find("\nInterrupted.\n\nDAQ> \nERROR(command): Acquisition in progress."), std::string::npos) << out;
}

}  // namespace
}  // namespace daq::test
