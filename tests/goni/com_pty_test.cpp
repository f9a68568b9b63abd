// COM1 on a pseudo-terminal: the host termios backend end to end, with the test playing the
// goniometer controller on the master side.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "goni/goni.h"
#include "goni/serial_layer.h"
#include "goni_fixture.h"
#include "session/command_loop.h"

namespace daq::test {
namespace {

// The controller at the far end of the pseudo-terminal, served at the platform's poll points.
struct PtyController : Poller {
  int master = -1;
  int watch = -1;  // the slave side, only looked at: what the far end wrote has arrived there
  Clock* clock = nullptr;
  GoniometerController controller{ControllerOptions{}};
  std::string heard;

  void poll_now() override {
    uint8_t buf[64];
    ssize_t n;
    while ((n = ::read(master, buf, sizeof buf)) > 0)
      for (ssize_t i = 0; i < n; ++i) {
        heard.push_back(static_cast<char>(buf[i]));
        controller.receive(buf[i], clock->seconds());
      }
    for (int c; (c = controller.transmit(clock->seconds())) >= 0;) {
      uint8_t b = static_cast<uint8_t>(c);
      if (::write(master, &b, 1) != 1) break;
      wrote = true;
    }
    // The kernel hands the far end's characters to the slave side a moment after they are
    // written; on the manual clock no wait would give it that moment, so the far end waits
    // (in real time, for at most a second) until they are there.
    if (wrote && watch >= 0) {
      struct pollfd p = {watch, POLLIN, 0};
      ::poll(&p, 1, 1000);
    }
    wrote = false;
  }
  bool wrote = false;
};

struct PtyRig {
  TempRoot root;
  Daq d;
  PtyController far_end;
  std::string slave;

  PtyRig() {
    far_end.master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (far_end.master < 0) return;
    grantpt(far_end.master);
    unlockpt(far_end.master);
    slave = ptsname(far_end.master);
    // The manual clock: the waits of the serial layer and of the move advance it, and a
    // character the far end writes is on the line at once, so nothing waits in real time.
    d.platform.clock.set_manual();
    far_end.watch = ::open(slave.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    far_end.clock = &d.platform.clock;
    d.platform.add_poller(&far_end);
    d.interp.ipl_done = true;
    std::string error;
    EXPECT_TRUE(open_com_ports(d, slave, "sim", error)) << error;
  }
  ~PtyRig() {
    d.platform.remove_poller(&far_end);
    if (far_end.watch >= 0) ::close(far_end.watch);
    if (far_end.master >= 0) ::close(far_end.master);
  }
  bool ready() const { return far_end.master >= 0; }
  std::string run(std::string input) {
    d.platform.console.open_text(std::move(input));
    command_loop(d, &d.platform.console, d.console_out());
    std::fflush(d.console_out());
    return d.platform.console.captured();
  }
};

// This has to be a macro, because GTEST_SKIP returns from the function it stands in and a helper
// would only leave itself.
#define REQUIRE_PTY(rig) \
  if (!(rig).ready()) GTEST_SKIP() << "no pseudo-terminals on this machine"

TEST(ComPty, ScriptOperationsAndLineSettings) {
  PtyRig rig;
  REQUIRE_PTY(rig);
  rig.run("&hpserial 0\n&catcomstring 0 (\n&getcomstring 0 &1\n");
  // This command ends its text with a line feed, where &putcomstring ends with a carriage return.
  // Its arrival unchanged also shows that the terminal does not translate line ends.
  EXPECT_EQ(rig.far_end.heard, "(\n");
  EXPECT_STREQ(rig.d.vars.var_value[0][1], "U");

  // Line settings belong to the terminal and not to one descriptor, so a second opening of the
  // slave shows what the program has set.
  int fd = ::open(rig.slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  struct termios t;
  ASSERT_EQ(tcgetattr(fd, &t), 0);
  // A pseudo-terminal keeps rate and stop bits; it forces 8 data bits without parity.
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
  ::close(fd);
}

TEST(ComPty, GoniometerMoveOverTheHostLine) {
  PtyRig rig;
  REQUIRE_PTY(rig);
  Goni& g = rig.d.goni;
  g.goni_port1 = 0;  // the rotation controller on COM1
  g.goni_port2 = 1;
  g.goni_ports_set = 1;
  g.goni_init_state = 2;
  ASSERT_EQ(initcom(rig.d, 0), 1);
  std::string out = rig.run("gonimove tilt by 1\n");
  // The opening bracket goes out without a carriage return, and U21 follows directly.
  EXPECT_EQ(rig.far_end.heard.substr(0, 5), "(U21\r");
  // The status is asked before the move, to be sure that the controller is idle, and again after
  // it to wait for the end.
  EXPECT_NE(rig.far_end.heard.find("K\rX400$\rK\r"), std::string::npos) << rig.far_end.heard;
  EXPECT_EQ(g.goni_position[0], 400);
  EXPECT_EQ(rig.root.read_positions(), "400 0 0 0 0 0 \n 0 400");
  EXPECT_NE(out.find("\nLast move was a TILT of    1.0000 degrees"), std::string::npos) << out;

  int fd = ::open(rig.slave.c_str(), O_RDWR | O_NOCTTY);
  struct termios t;
  ASSERT_EQ(tcgetattr(fd, &t), 0);
  // Initialising a port for the goniometer selects 300 baud, unlike &hpserial, which leaves 9600
  // in the test above.
  EXPECT_EQ(cfgetospeed(&t), B300);
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  ::close(fd);
}

TEST(ComPty, DeviceThatCannotBeOpenedIsReportedNotFatal) {
  TestDaq t("&putcomstring 0 A\n&getcomstring 0 &1\n&hpserial 1\n");
  std::string error;
  // Opening succeeds even for a path that does not exist, because the device is first touched when
  // a command uses the port.
  ASSERT_TRUE(open_com_ports(t.d, "/nonexistent/ttyUSB7", "/dev/null", error));
  std::string out = t.run();
  EXPECT_NE(out.find("\nCOM1: serial device /nonexistent/ttyUSB7 cannot be opened: No such file or directory"),
            std::string::npos) << out;
  EXPECT_NE(out.find("\nCOM2: serial device /dev/null is not a serial device"), std::string::npos) << out;
  // The second search starts just past the first hit. Two commands use COM1, yet the failure is
  // reported once.
  EXPECT_EQ(out.find("cannot be opened", out.find("cannot be opened") + 1), std::string::npos) << out;
  EXPECT_STREQ(t.d.vars.var_value[0][1], "");
}

}  // namespace
}  // namespace daq::test
