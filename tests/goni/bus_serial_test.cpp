// Ports 10 and 11: the two channels of the serial module at bus address 11 of the simulated
// laboratory.
#include <gtest/gtest.h>

#include "acq/acq.h"
#include "goni/serial_layer.h"
#include "goni_fixture.h"
#include "platform/lab.h"
#include "platform/sim_lab.h"

namespace daq::test {
namespace {

// Stands in for one serial entry of a laboratory description: the line says which channel the
// controller hangs on, and the numbers are its options.
SerialInstrumentSpec controller_on(const char* line, std::map<std::string, double> numbers = {}) {
  SerialInstrumentSpec s;
  s.line = line;
  s.kind = "goniometer";
  s.numbers = std::move(numbers);
  s.where = "test";
  return s;
}

// The folder is declared before the program state, so DAQ_ROOT already points to it when that is
// built and is restored only after it is gone.
struct BusRig {
  TempRoot root;
  TestDaq t;
  explicit BusRig(std::string input, std::vector<SerialInstrumentSpec> instruments = {}) : t(std::move(input)) {
    LabSpec lab = quiet_lab();
    lab.serial = std::move(instruments);
    std::string error;
    // A constructor cannot use the ASSERT macros, which return from the function, so a failed
    // setup is recorded and the test goes on.
    EXPECT_TRUE(acq_use_lab(t.d, lab, error)) << error;
  }
  SerialModule& module() { return *static_cast<SerialModule*>(t.d.acq.lab->bus().module(11)); }
  // The result is null when the channel has no peer or one of another kind, whereas module() takes
  // for granted that address 11 holds the serial module.
  GoniometerController* controller(int channel) {
    return dynamic_cast<GoniometerController*>(module().peer(channel));
  }
};

TEST(BusSerial, FirstMoveInitialisesBothControllersAndMovesOnChannelZero) {
  // The y answers the question about initialising the ports, which the first move asks.
  BusRig rig("gonimove tilt by 1\ny\n", {controller_on("bus0"), controller_on("bus1")});
  std::string out = rig.t.run();
  EXPECT_EQ(GoniRig::moves(rig.controller(0)), "(;U21;X400$;");
  // The second controller gets the initialising commands but no move. Status polls are left out of
  // both lists.
  EXPECT_EQ(GoniRig::moves(rig.controller(1)), "(;U21;");
  EXPECT_EQ(rig.module().resets(), 2);
  EXPECT_TRUE(out.find("\nhere we go\nCOM1 initialised\nCOM2 initialised") != std::string::npos) << out;
  EXPECT_EQ(out.find("ask to initialise the ports again"), std::string::npos) << out;
  EXPECT_EQ(rig.t.d.goni.goni_init_state, 2);
  // One degree is 400 steps. The first line holds the six positions and the second the last axis
  // moved with its steps.
  EXPECT_EQ(rig.root.read_positions(), "400 0 0 0 0 0 \n 0 400");
}

TEST(BusSerial, LimitFaultOnTheTranslationController) {
  BusRig rig("gonimove x by 1\n", {controller_on("bus0"), controller_on("bus1", {{"fault", 64}, {"fault_answers", 1}})});
  Goni& g = rig.t.d.goni;
  // Marks the ports as initialised, so no question is asked and the move is the first thing sent.
  g.goni_init_state = 2;
  g.goni_port1 = 10;
  g.goni_port2 = 11;
  std::string out = rig.t.run();
  EXPECT_TRUE(out.find("\nLIMIT REACHED, k response = 64 ") != std::string::npos) << out;
  EXPECT_EQ(GoniRig::moves(rig.controller(1)), "X800$;");
  // A limit report does not undo the move: 1 mm is 800 steps, and they are counted in full.
  EXPECT_EQ(g.goni_position[3], 800);
}

TEST(BusSerial, PutcomstringOnChannelZeroAndSilentChannel) {
  BusRig rig("&putcomstring 10 A B\n&getcomstring 11 &1\n");
  // The module takes ownership, so the bare pointer is good only as long as the rig lives.
  auto* line = new FakeLine;
  rig.module().connect(0, std::unique_ptr<SerialPeer>(line));
  rig.t.run();
  // Each word is sent with a blank after it, then a carriage return ends the line.
  EXPECT_EQ(line->received, "A B \r");
  // Nothing is connected to the second channel, so the read waits out the idle time and stores an
  // empty string.
  EXPECT_STREQ(rig.t.d.vars.var_value[0][1], "");
  EXPECT_GE(rig.t.d.platform.clock.seconds(), kSerialIdleMs / 1000);
}

TEST(BusSerial, HpserialOnABusChannelOnlyEmptiesTheReceiver) {
  BusRig rig("&hpserial 10\n");
  rig.module().connect(0, std::make_unique<FakeLine>("junk\r\n"));
  // Checked beforehand, so that the 0 afterwards means the waiting characters were thrown away and
  // not that none ever came.
  EXPECT_EQ(com_ready(rig.t.d, 10), 1);
  rig.t.run();
  EXPECT_EQ(com_ready(rig.t.d, 10), 0);
  EXPECT_EQ(rig.module().resets(), 0);
}

TEST(BusSerial, MissingModuleEndsTheOperationWithOneMessage) {
  TempRoot root;
  TestDaq t("&putcomstring 10 ABC\n");
  LabSpec lab = quiet_lab();
  lab.modules.clear();
  std::string error;
  ASSERT_TRUE(acq_use_lab(t.d, lab, error)) << error;
  std::string out = t.run();
  // The whole output is compared: the first access to the missing module ends the command, so no
  // second message follows for the remaining characters.
  EXPECT_EQ(out, "\nERROR: inchan no response.\nDAQ> ");
  char buf[16];
  EXPECT_EQ(waitcomstring(t.d, 11, buf, sizeof buf), 0);
}

}  // namespace
}  // namespace daq::test
