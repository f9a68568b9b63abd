/*
 * Types goniometer commands into the command loop and checks what the simulated controllers
 * received, the step counts in memory, the position file, the printed text and the return code, as
 * far as each case needs them. GoniRig supplies a temporary system folder, a console fed with the
 * given text and a controller on each of COM1 and COM2. A test builds the rig, then changes flags,
 * files or peers, and only then calls run(), which works through the whole input. Steps are the
 * unit on the line and in the file, while commands and messages use degrees or millimetres.
 */
#include "goni/goni_move.h"

#include <gtest/gtest.h>

#include "goni_fixture.h"
#include "platform/keys.h"
#include "store/array_table.h"

namespace daq::test {
namespace {

bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// Tilt takes 400 steps a degree, so 1 degree goes out as X400$. The file holds the six axis
// positions and then the last move as axis index and steps, here axis 0 and 400.
TEST(Gonimove, TiltByOneDegreeFromZero) {
  GoniRig rig("gonimove tilt by 1\n");
  std::string out = rig.t.run();
  // moves() leaves out the K status polls, so only the move itself is compared.
  EXPECT_EQ(GoniRig::moves(rig.rotation), "X400$;");
  EXPECT_EQ(GoniRig::moves(rig.translation), "");
  EXPECT_EQ(rig.t.d.goni.goni_position[0], 400);
  EXPECT_EQ(rig.t.d.interp.retcode, 0);
  EXPECT_EQ(rig.root.read_positions(), "400 0 0 0 0 0 \n 0 400");
  EXPECT_TRUE(has(out, "\nThis is where we think we are:"
                       "\n   TILT      AZIMUTH   PAN       X         Y         Z     \n"
                       "   1.0000    0.0000    0.0000    0.0000    0.0000    0.0000 "
                       "\nLast move was a TILT of    1.0000 degrees"))
      << out;
}

// At 800 steps a millimetre, 2.5 is step 2000. The file puts x at 800, so 2000 - 800 = 1200 steps
// are sent. The letter X also served tilt on the other controller: the port and the letter
// together select the axis.
TEST(Gonimove, ToAPositionMovesTheDifference) {
  GoniRig rig("gonimove x to 2.5\n");
  // Written before run(), because the start position has to come from the file and not from the
  // zeros in memory.
  rig.root.write_positions("0 0 0 800 0 0 \n 3 800");
  rig.t.run();
  EXPECT_EQ(GoniRig::moves(rig.translation), "X1200$;");
  EXPECT_EQ(rig.t.d.goni.goni_position[3], 2000);
  EXPECT_EQ(rig.root.read_positions(), "0 0 0 2000 0 0 \n 3 1200");
}

// Limits apply to the resulting position: pan stands at 0 in the file, so moving by 300 ends at
// 300, over the limit of 280. The other rows fail on the axis, the option, the number or a zero
// distance.
TEST(Gonimove, RefusalsSendNothingAndKeepTheFile) {
  struct Case {
    const char* input;
    const char* message;
  } cases[] = {
      {"gonimove pan by 300\n", "\nmove to position 300.000000 greater than high limit 280.000000 for axis Z \n"},
      {"gonimove z to -246\n", "\nmove to position -246.000000 less than low limit -245.000000 for axis Z \n"},
      {"gonimove 0.5\n", "\nerror detected in move \n current axis invalid = -1 a/n"},
      {"gonimove tilt by 0\n", "\nmovement of zero steps requested!\n"},
      {"gonimove roll by 1\n", "\noption = roll at which_axis = -1 is invalid with move try again\n"},
      {"gonimove tilt up\n", "\nerror detected in implied move by with axis given\n floating point or integer number bad, i = 0/n"},
      {"gonimove to\n", "\nerror detected in move to\n floating point or integer number missing, i = 7/n"},
      {"gonimove y by x\n", "\nerror detected in move by\n floating point or integer number missing, i = 0\n"},
  };
  for (const Case& c : cases) {
    GoniRig rig(c.input);
    // The values are not all zero, so a file rewritten from cleared positions would be noticed.
    rig.root.write_positions("0 2 0 4 5 0 \n 0 1");
    std::string out = rig.t.run();
    EXPECT_TRUE(has(out, c.message)) << c.input << out;
    EXPECT_EQ(rig.t.d.interp.retcode, 2) << c.input;
    EXPECT_EQ(GoniRig::moves(rig.rotation) + GoniRig::moves(rig.translation), "") << c.input;
    EXPECT_TRUE(rig.rotation->commands().empty()) << c.input;  // not even a status poll
    EXPECT_EQ(rig.root.read_positions(), "0 2 0 4 5 0 \n 0 1") << c.input;
  }
}

// The word u selects tilt for the lines after it. The move adds 400, restore sends the opposite
// -400 and returns to 0, and repeat sends the latest move again, which is now the -400 of the
// restore, so the end is -400 and not 400.
TEST(GoniMode, AxisWordsRestoreAndRepeat) {
  GoniRig rig("goni\nu\nmove by 1\nrestore\nrepeat\nexit\n");
  std::string out = rig.t.run();
  EXPECT_EQ(GoniRig::moves(rig.rotation), "X400$;X-400$;X-400$;");
  EXPECT_EQ(rig.t.d.goni.goni_position[0], -400);
  EXPECT_EQ(rig.root.read_positions(), "-400 0 0 0 0 0 \n 0 -400");
  EXPECT_TRUE(has(out, "\nGoni> ")) << out;
  EXPECT_TRUE(has(out, "\nDAQ> ")) << out;
}

// Words that are not goniometer commands still reach the ordinary commands from inside the mode;
// find_array gives a negative index when the array does not exist.
TEST(GoniMode, RunsTheArrayCommands) {
  GoniRig rig("goni\ndefine counts 100\nexit\n");
  rig.t.run();
  EXPECT_GE(find_array(rig.t.d.store, "counts"), 0);
}

// The whole output is compared, so stray text fails too. Entering the mode gives the first prompt,
// rem prints nothing and gives the second, where reports the missing file and shows zeros before
// the third, and exit returns to the DAQ prompt.
TEST(GoniMode, WhereOnAFreshSystemAndRem) {
  GoniRig rig("goni\nrem anything at all\nwhere\nexit\n");
  std::string out = rig.t.run();
  EXPECT_EQ(out,
            "\nGoni> \nGoni> \nCannot open input file.\nThis is where we think we are:"
            "\n   TILT      AZIMUTH   PAN       X         Y         Z     \n"
            "   0.0000    0.0000    0.0000    0.0000    0.0000    0.0000 "
            "\nGoni> \nDAQ> ")
      << out;
}

TEST(GoniMode, EndsCleanlyAtTheEndOfTheConsole) {
  GoniRig rig("goni\nwhere\n");
  const std::string out = rig.t.run();  // returns instead of reading on for ever
  EXPECT_TRUE(has(out, "\nThis is where we think we are:")) << out;
  // The mode ends with its input and the command loop's prompt follows, once.
  const std::string end = "\nGoni> \nDAQ> ";
  // Without this the unsigned subtraction below would wrap around if the output were shorter than
  // the expected ending.
  ASSERT_GE(out.size(), end.size());
  EXPECT_EQ(out.substr(out.size() - end.size()), end) << out;
  // find() gives the first occurrence; when that is also the tail, the pair of prompts was printed
  // exactly once.
  EXPECT_EQ(out.find(end), out.size() - end.size()) << out;
}

TEST(GoniMode, RefusedWhileAcquiring) {
  GoniRig rig("goni\nwhere\n");
  rig.t.d.acq.acquiring = true;
  std::string out = rig.t.run();
  EXPECT_TRUE(has(out, "\nERROR(command): Acquisition in progress.")) << out;
}

// The fault value 0x20 is printed in decimal, as 32. A nonzero answer delays the move but does not
// cancel it, so the position still ends at 400 with return code 0.
TEST(StatusPoll, FaultIsReportedAndPollingGoesOnUntilZero) {
  ControllerOptions o;
  o.fault = 0x20;
  o.fault_answers = 2;
  GoniRig rig("gonimove tilt by 1\n", o);
  std::string out = rig.t.run();
  EXPECT_TRUE(has(out, "\nEMERGENCY STOP, k response = 32 ")) << out;
  EXPECT_EQ(rig.t.d.goni.goni_position[0], 400);
  EXPECT_EQ(rig.t.d.interp.retcode, 0);
}

// With these flags the status answers come from the console lines after the command. The 3 is
// nonzero and makes the poll ask again, the first 0 releases the move, and the second 0 answers
// the poll after it. The move is printed instead of sent, yet it is counted in the position.
TEST(StatusPoll, FlagOneAsksTheOperatorAndSendsNothing) {
  GoniRig rig("gonimove tilt by 1\n3\n0\n0\n");
  rig.t.d.goni.goni_debug[1] = 1;
  rig.t.d.goni.goni_debug[2] = 1;
  std::string out = rig.t.run();
  EXPECT_TRUE(rig.rotation->commands().empty());
  EXPECT_TRUE(has(out, "\nCOM1 putcomstring K\nEnter a response to K:"
                       "\nIn response to K answer2 = 3, i = 1\nrunning K response = 3"))
      << out;
  EXPECT_TRUE(has(out, "\nCOM1 putcomstring X400$\r")) << out;
  EXPECT_EQ(rig.t.d.goni.goni_position[0], 400);
}

// A timeout before the move gives return code 3 and leaves the position at 0, in contrast to a
// timeout after it, which gives 4 and counts the steps.
TEST(StatusPoll, SilentControllerTimesOutBeforeTheMoveIsSent) {
  ControllerOptions o;
  o.silent = true;
  GoniRig rig("gonimove tilt by 1\n", o);
  std::string out = rig.t.run();
  EXPECT_TRUE(has(out, "the move X400$ was not sent, the recorded position is unchanged")) << out;
  EXPECT_EQ(GoniRig::moves(rig.rotation), "");
  EXPECT_EQ(rig.t.d.goni.goni_position[0], 0);
  EXPECT_EQ(rig.t.d.interp.retcode, 3);
  // Shows that the poll waited out its full limit and did not give up at once.
  EXPECT_GE(rig.t.d.platform.clock.seconds(), kStatusPollLimitSeconds);
}

TEST(StatusPoll, ControllerSilentAfterTheMoveLeavesItCounted) {
  GoniRig rig("gonimove tilt by -1\n");
  // Replaces the controller on COM1, so the checks use c and no longer rig.rotation. It answers
  // just one K: the poll before the move succeeds and the one after it gets nothing.
  Responder* c = attach(rig.t.d, 0, std::make_unique<Responder>("", 'K', "0\r", 1));
  std::string out = rig.t.run();
  EXPECT_NE(c->received.find("K\rX-400$\rK\r"), std::string::npos) << c->received;
  EXPECT_TRUE(has(out, "the move X-400$ was sent to the controller on port 0 and is counted in the recorded "
                       "position, which is off by -400 steps if the controller did not complete it"))
      << out;
  EXPECT_EQ(rig.t.d.interp.retcode, 4);
  EXPECT_EQ(rig.root.read_positions(), "-400 0 0 0 0 0 \n 0 -400");
}

// The Esc character follows the command line in the console text, where the wait for the
// controller picks it up. The controller has not even received a K by then.
TEST(StatusPoll, EscapeAbandonsTheMoveBeforeItIsSent) {
  GoniRig rig("gonimove tilt by 1\n\x1b");
  std::string out = rig.t.run();
  EXPECT_TRUE(has(out, "(Esc pressed)")) << out;
  EXPECT_TRUE(rig.rotation->commands().empty());
  EXPECT_EQ(rig.t.d.interp.retcode, 3);
}

TEST(StatusPoll, EscapeFromTheDisplayWindowToo) {
  GoniRig rig("gonimove tilt by 1\n");
  // This key goes in through push_key and not through the console text, so it covers the other way
  // an Esc can arrive.
  rig.t.d.platform.console.push_key(key::Esc);
  std::string out = rig.t.run();
  EXPECT_TRUE(has(out, "(Esc pressed)")) << out;
  EXPECT_TRUE(rig.rotation->commands().empty());
}

TEST(Gonimove, PortsNeverSetRefuseTheMove) {
  GoniRig rig("gonimove tilt by 1\n");
  // The rig leaves goni_init_state at 2, so no offer to initialise the ports comes first and the
  // move is refused directly, with code 2 like the other refusals.
  rig.t.d.goni.goni_port1 = -1;
  std::string out = rig.t.run();
  EXPECT_TRUE(has(out, "controller ports were never set: nothing sent")) << out;
  EXPECT_EQ(rig.t.d.interp.retcode, 2);
  EXPECT_EQ(rig.t.d.goni.goni_position[0], 0);
}

TEST(Gonimove, FirstMoveOffersThePortInitialisation) {
  // Declined twice: not asked again; the bus channels of ports 10 and 11 are then used.
  GoniRig rig("gonimove tilt by 1\nn\nn\ngonimove tilt by 1\n");
  // Undoes the rig's settings so that the first move asks. The first n declines the
  // initialisation, and the second declines being asked again, which is kept as state 2.
  rig.t.d.goni.goni_init_state = 0;
  rig.t.d.goni.goni_ports_set = -1;
  std::string out = rig.t.run();
  EXPECT_EQ(rig.t.d.goni.goni_init_state, 2);
  EXPECT_EQ(rig.t.d.goni.goni_port1, 10);
  size_t first = out.find("\nare you sure you want to initialise the COM ports? \n");
  ASSERT_NE(first, std::string::npos) << out;
  // first points at the line feed before the question, so the question's text starts at first + 1;
  // searching from first + 2 passes over it and finds only a repeat.
  EXPECT_EQ(out.find("are you sure", first + 2), std::string::npos) << out;
  EXPECT_TRUE(has(out, "\ndo you want me to ask to initialise the ports again?")) << out;
}

// Entering 3 turns flag 3 from 0 to 1, x is no number and leaves it so, and -1 ends the dialogue,
// after which exit leaves the mode.
TEST(Gonidebug, FlipsFlagsUntilNegative) {
  GoniRig rig("goni\ngonidebug\n3\nx\n-1\nexit\n");
  std::string out = rig.t.run();
  EXPECT_EQ(rig.t.d.goni.goni_debug[3], 1);
  EXPECT_TRUE(has(out, "\ndebugger[3]=1 follow intialisation")) << out;
  EXPECT_TRUE(has(out, "debugger status, 0=false (no action), 1=true (will act)"
                       "\ndebugger[0]=0 check contents of c:daqsysgonipos.dat"))
      << out;
}

TEST(PositionFile, ReadAcceptsAnyWhiteSpaceAndADamagedFileIsKeptOut) {
  GoniRig rig("goni\nwhere\nexit\n");
  rig.root.write_positions("400\n0   0 0\t0 800\n\n 5 800\n");
  std::string out = rig.t.run();
  EXPECT_EQ(rig.t.d.goni.goni_position[5], 800);
  EXPECT_TRUE(has(out, "\nLast move was a translation of Z by    1.0000 mm")) << out;

  // The first rig is still alive here. This one saves that rig's folder as the old DAQ_ROOT and,
  // being destroyed first, puts it back, so the nesting unwinds in order.
  GoniRig damaged("goni\nwhere\nexit\n");
  damaged.t.d.goni.goni_position[1] = 7;
  // Three numbers where eight are needed: the read fails as a whole, and the 7 set above must
  // survive.
  damaged.root.write_positions("1 2 3");
  out = damaged.t.run();
  EXPECT_TRUE(has(out, "\nCannot read input file.")) << out;
  EXPECT_EQ(damaged.t.d.goni.goni_position[1], 7);
}

// The limit is on the file's bytes: one over it is refused, though its line ends made single
// would fit.
TEST(PositionFile, AFileOver64KiBIsRefusedWhateverItsLineEnds) {
  GoniRig rig("goni\nwhere\nexit\n");
  rig.t.d.goni.goni_position[1] = 7;
  std::string padding;
  // 40000 pairs make 80000 bytes, over the limit of 65536, while single line ends would add only
  // 40000.
  for (int i = 0; i < 40000; ++i) padding += "\r\n";
  rig.root.write_positions("400 0 0 0 0 800\r\n 5 800" + padding);
  std::string out = rig.t.run();
  EXPECT_TRUE(has(out, "\nCannot read input file.")) << out;
  EXPECT_EQ(rig.t.d.goni.goni_position[1], 7);
}

TEST(PositionFile, ADosFileInAnUpperCaseFolderIsRead) {
  GoniRig rig("goni\nwhere\nexit\n");
  std::filesystem::rename(rig.root.dir + "/sys", rig.root.dir + "/SYS");
  // The path is spelled out because position_file() names the lower-case one. The last byte, 0x1a,
  // is the DOS end-of-file mark and must not count as a damaged value.
  std::ofstream(rig.root.dir + "/SYS/GONIPOS.DAT") << "400 0 0 0 0 800 \r\n 5 800\r\n\x1a";
  std::string out = rig.t.run();
  EXPECT_EQ(rig.t.d.goni.goni_position[0], 400);
  EXPECT_EQ(rig.t.d.goni.goni_steps, 800);
  EXPECT_TRUE(has(out, "\nLast move was a translation of Z by    1.0000 mm")) << out;
}

TEST(PositionFile, AValueBeyondItsFieldRefusesTheFileAndKeepsThePositions) {
  const std::pair<const char*, const char*> cases[] = {
      {"0 99999999999 0 0 0 0 \n -1 0", "line 1: 99999999999 does not fit"},
      {"0 0 0 0 0 -2147483649 \n -1 0", "line 1: -2147483649 does not fit"},
      {"0 0 0 0 0 0 \n 40000 7", "line 2: 40000 does not fit"},
      {"0 0 0 0 0 0\n\n\n 1 4294967296", "line 4: 4294967296 does not fit"},
      // restore negates the last move: the one 32-bit count without a negation is refused
      {"0 0 0 0 0 0 \n 0 -2147483648", "line 2: -2147483648 does not fit"},
  };
  for (const auto& [file, why] : cases) {
    GoniRig rig("goni\nwhere\nexit\n");
    // The rows have 0 or a bad value for this axis, so a file taken even in part would overwrite
    // the 7.
    rig.t.d.goni.goni_position[1] = 7;
    rig.root.write_positions(file);
    std::string out = rig.t.run();
    EXPECT_TRUE(has(out, "\nCannot read input file.\n" + rig.root.position_file() + " " + why +
                             "; the positions are kept."))
        << out;
    EXPECT_EQ(rig.t.d.goni.goni_position[1], 7) << file;
  }
  // The largest values that fit are taken.
  GoniRig rig("goni\nwhere\nexit\n");
  // -2147483647 is the lowest step count accepted, since its negation 2147483647 still fits; a
  // position is not negated and may be -2147483648.
  rig.root.write_positions("2147483647 -2147483648 0 0 0 0 \n -1 -2147483647");
  rig.t.run();
  EXPECT_EQ(rig.t.d.goni.goni_position[0], 2147483647);
  EXPECT_EQ(rig.t.d.goni.goni_position[1], -2147483648);
  EXPECT_EQ(rig.t.d.goni.goni_steps, -2147483647);
}

}  // namespace
}  // namespace daq::test
