// The plot command: its command line and failures, the ends of a display (exec, loop
// counts, cycling, the exit path, the end of input), the hand-over to the command loop and
// the resume, and the acquisition going on while it draws.
#include <gtest/gtest.h>

#include <filesystem>

#include "acq/acq.h"
#include "display/display_fixture.h"
#include "platform/keys.h"
#include "platform/sim_lab.h"

namespace daq::test {
namespace {

// Runs the plot command on an operand line, as the command loop would (a resumed display
// reads no line).
int run_plot(DisplayDaq& t, const std::string& operands) {
  t.d.platform.console.open_text(operands.empty() ? "" : operands + "\n");
  return t.d.interp.commands.find("plot")->second->fn(t.d);
}

TEST(PlotCommand, FailuresAreReportedBeforeGraphicsStart) {
  const struct {
    const char* line;
    int code;
    const char* message;
  } cases[] = {
      {"plot", 1, "\nERROR(plot): Need name of file to plot.\n"},
      {"plot 5", 1, "\nERROR(plot): Need name of file to plot.\n"},
      {"plot nope", 2, "\nERROR(plot): File nope not found.\n"},
      {"plot big stop 10", 3, "\nERROR(plot): Length > 4096.\n"},
      {"plot x 5", 4, "\nERROR(plot): Bad option '5'.\n"},
      {"plot x start z", 5, "\nERROR(plot): Bad start channel 'z'.\n"},
      {"plot x stop z", 6, "\nERROR(plot): Bad stop channel 'z'.\n"},
      {"plot x loop z", 6, "\nERROR(plot): Bad loop count 'z'.\n"},
      {"plot * loop z", 6, "\nERROR(plot): Bad loop count 'z'.\n"},
      {"plot x overlay 5", 7, "\nERROR(plot): Need array name to overlay.\n"},
      {"plot x overlay nope", 8, "\nERROR(plot): File nope not found.\n"},
      {"plot x frob", 9, "\nERROR(plot): Bad option 'frob'.\n"},
      {"plot x stop 4096", 10, "\nERROR(plot): Stop > 4095 channels.\n"},
      {"plot x start 100 stop 100", 11, "\nERROR(plot): Start channel >= stop channel.\n"},
      {"plot small stop 50", 12, "\nERROR(plot): Stop channel >= length.\n"},
  };
  for (const auto& c : cases) {
    DisplayDaq t(std::string("define x 4096\ndefine small 50\ndefine big 4097\n") + c.line + "\n");
    std::string out = t.run();
    EXPECT_NE(out.find(c.message), std::string::npos) << c.line << "\n" << out;
    EXPECT_EQ(t.d.interp.retcode, c.code) << c.line;
    EXPECT_FALSE(t.d.display.graphics_ready) << c.line;
  }
}

TEST(PlotCommand, ExecDrawsOneCycleAndLeavesThePicture) {
  DisplayDaq t("define x 1024\n");
  t.run();
  EXPECT_EQ(run_plot(t, "x exec"), 0);
  EXPECT_EQ(t.d.display.cycles, 1u);
  EXPECT_TRUE(t.graphics().graphics_shown());
}

TEST(PlotCommand, PipedInputIsTheCommandInputOfADisplayThatEndsByItself) {
  // A batch file piped in: the lines after an exec or loop display, at any level, are
  // commands, never its keys ("a" and "s" would start and stop the run).
  for (const char* display : {"plot x exec", "plot x loop 3"}) {
    DisplayDaq t(std::string("define x 1024\nlearn show\n") + display +
                 "\n&type after\n#\nshow\n&type next\n" + display + "\n&type last\n");
    std::string out = t.run();
    EXPECT_NE(out.find("after"), std::string::npos) << display;
    EXPECT_NE(out.find("next"), std::string::npos) << display;
    EXPECT_NE(out.find("last"), std::string::npos) << display;
    EXPECT_EQ(out.find("key was"), std::string::npos) << display << out;
    EXPECT_EQ(t.d.display.cycles, std::string(display).find("exec") != std::string::npos ? 2u : 4u) << display;
    EXPECT_TRUE(t.graphics().graphics_shown()) << display;  // each left its picture
  }
}

TEST(PlotCommand, ADisplayOnlyAKeyEndsTakesTheWaitingInputAsItsKeys) {
  DisplayDaq t("define x 1024\nplot x\nz\x1b&type next\n");
  std::string out = t.run();
  EXPECT_NE(out.find("next"), std::string::npos);
  EXPECT_EQ(t.last_view().start_channel, 50.0f);  // z zoomed before Esc
  EXPECT_FALSE(t.graphics().graphics_shown());  // Esc ended the display: the text screen is back
}

TEST(PlotCommand, KeysGivenAheadGoToEveryDisplayInOrder) {
  // The key file's keys, shared in order: Ctrl-X ends the exec display in a script, "q" is the
  // loop display's (an unknown key); its end is the end of the keys, so the last display,
  // which only a key can end, takes its exit path and the input's lines stay commands.
  DisplayDaq t("define x 1024\nlearn show\nplot x exec\n&type after\n#\nshow\n"
               "plot x loop 3\n&type between\nplot x\n&type last\n");
  t.d.platform.console.open_key_text("\x18q");
  std::string out = t.run();
  const std::string exit_line = "\n*** No Interrupt Installed ***\n";
  size_t at = 0;
  for (const std::string& want : {exit_line, std::string("after"), std::string("key was 1071"),
                                  std::string("between"), exit_line, std::string("last")}) {
    size_t found = out.find(want, at);
    ASSERT_NE(found, std::string::npos) << "no " << want << " after " << at << " in\n" << out;
    at = found + want.size();
  }
  EXPECT_EQ(t.d.display.cycles, 2u);  // the exec display was ended by Esc; the loop drew two
}

TEST(PlotCommand, LoopCountRunsDownToOne) {
  for (auto [loops, cycles] : {std::pair{3, 2}, {1, 1}, {5, 4}}) {
    DisplayDaq t("define x 1024\n");
    t.run();
    t.d.store.return1 = 77;
    EXPECT_EQ(run_plot(t, "x loop " + std::to_string(loops)), 0);
    EXPECT_EQ(t.d.display.cycles, static_cast<uint64_t>(cycles)) << loops;
    EXPECT_EQ(t.d.store.return1, 0);
    EXPECT_TRUE(t.graphics().graphics_shown());
  }
}

TEST(PlotCommand, EndLeavesAtOnceThroughTheExitPath) {
  DisplayDaq t("define x 1024\nplot x start 10 stop 500 end\n");
  std::string out = t.run();
  EXPECT_EQ(t.d.display.cycles, 0u);
  EXPECT_FALSE(t.graphics().graphics_shown());
  EXPECT_NE(out.find("\n*** No Interrupt Installed ***\n"), std::string::npos);
  EXPECT_EQ(t.last_view().start_channel, 10.0f);
  EXPECT_EQ(t.last_view().stop_channel, 500.0f);
}

TEST(PlotCommand, AtTheEndOfInputADisplayWaitingForAKeyTakesItsExitPath) {
  DisplayDaq t("define x 1024\n");
  t.run();
  EXPECT_EQ(run_plot(t, "x"), 0);
  EXPECT_FALSE(t.graphics().graphics_shown());
  EXPECT_EQ(t.d.display.cycles, 0u);
}

TEST(PlotCommand, CtrlCLeavesTheDisplayThroughItsExitPath) {
  DisplayDaq t("define x 1024\n");
  t.run();
  t.d.platform.note_interrupt();
  EXPECT_EQ(run_plot(t, "x loop 50"), 0);
  EXPECT_EQ(t.d.display.cycles, 0u);
  EXPECT_FALSE(t.graphics().graphics_shown());
  EXPECT_TRUE(t.d.platform.interrupted()) << "left noted for the command loop to end what ran the display";
}

TEST(PlotCommand, ViewLimitsAtTheFullRedraw) {
  const struct {
    const char* setup;
    const char* line;
    float start, stop;
  } cases[] = {
      {"define x 1024\n", "x start 100 stop 104", 100, 109},      // at least ten channels
      {"define aux 8000 type 6\n", "aux", 0, 4095},                 // the dot tables end at 4095
      {"define x 1024\n", "x start 1020 stop 1023", 1014, 1023},  // widened down at the array's end
      {"define tiny 5\n", "tiny", 0, 4},                            // shorter than ten channels
  };
  for (const auto& c : cases) {
    DisplayDaq t(c.setup);
    t.run();
    EXPECT_EQ(run_plot(t, c.line), 0) << c.line;
    EXPECT_EQ(t.last_view().start_channel, c.start) << c.line;
    EXPECT_EQ(t.last_view().stop_channel, c.stop) << c.line;
  }
}

TEST(PlotCommand, CyclingSkipsTextDefinitionsAndStartsAtIndexOne) {
  DisplayDaq t("define a0 1024\nlearn text\nq\n#\ndefine a2 512\n");
  t.run();
  ASSERT_EQ(t.d.store.array_table[1].type, kDefinition);
  EXPECT_EQ(run_plot(t, "* loop 3"), 0);
  EXPECT_EQ(t.last_view().array, 2);
}

TEST(PlotCommand, CyclingWithNoArrayToShowEnds) {
  DisplayDaq t("define a0 1024\n");
  t.run();
  EXPECT_EQ(run_plot(t, "*"), 0);  // index 0 is never reached
  EXPECT_EQ(t.d.display.cycles, 0u);
}

constexpr const char* kRequestLab = "[[request]]\nline = 3\nafter_polls = 3\nhold_polls = 1000000\n";

TEST(PlotCommand, ARequestLineHandsOverAndTheDisplayResumesWithItsView) {
  DisplayDaq t("define x 1024\nloadint adc8\n");
  std::string error;
  ASSERT_TRUE(acq_use_lab_text(t.d, kRequestLab, error)) << error;
  t.run();
  intstate(t.d, 1);  // the poll count starts with the first start
  intstate(t.d, 0);
  t.d.interp.mask = false;
  t.array("x").data[10] = 300;
  EXPECT_EQ(run_plot(t, "x start 5 stop 700 loop 60 interactive"), 0);
  EXPECT_TRUE(t.d.interp.plot_resume);
  const uint64_t drawn = t.d.display.cycles;
  EXPECT_LT(drawn, 59u);
  EXPECT_EQ(t.last_view().start_channel, 5.0f);
  EXPECT_EQ(t.last_view().stop_channel, 700.0f);
  const ResumeState& s = t.d.display.resume_state;
  EXPECT_EQ(s.y_full_scale, 511u);
  EXPECT_TRUE(s.interactive);
  EXPECT_EQ(s.loop_count, 60 - drawn);
  // The event script has run: the display is called again and goes on where it was.
  t.d.interp.mask = true;
  EXPECT_EQ(run_plot(t, ""), 0);
  EXPECT_FALSE(t.d.interp.plot_resume);
  EXPECT_EQ(t.d.display.cycles, 59u);
  EXPECT_EQ(t.last_view().start_channel, 5.0f);
}

// A contour hands over before a cell; it keeps what the display was asked for, as the
// spectrum's hand-over after a pass does, so a script's "exec" still returns once resumed.
TEST(PlotCommand, AContourHandedOverBeforeACellKeepsWhatItWasAskedFor) {
  DisplayDaq t("define xy 4096 type 1\nloadint adc8\n");
  std::string error;
  ASSERT_TRUE(acq_use_lab_text(t.d, kRequestLab, error)) << error;
  t.run();
  intstate(t.d, 1);
  intstate(t.d, 0);
  t.d.interp.mask = false;
  EXPECT_EQ(run_plot(t, "xy exec"), 0);
  ASSERT_TRUE(t.d.interp.plot_resume);
  EXPECT_TRUE(t.d.display.resume_state.exec_once);
  t.d.interp.mask = true;
  EXPECT_EQ(run_plot(t, ""), 0);  // draws its one picture and returns: no key is waited for
  EXPECT_FALSE(t.d.interp.plot_resume);
}

TEST(PlotCommand, ACycleOfTheDisplayRunsThePollPointsAndTheAcquisitionGoesOn) {
  DisplayDaq t("define x 1024\nvector 0 x\nloadint adc8\n");
  std::string error;
  ASSERT_TRUE(acq_use_lab_text(t.d, "[[source]]\nadc = 0\nrate = 200000\npeaks = [{centroid = 300, width = 5}]\n", error))
      << error;
  t.run();
  t.d.platform.clock = Clock();  // real time: the display takes time to draw
  intstate(t.d, 1);
  EXPECT_EQ(run_plot(t, "x loop 3000"), 0);
  uint64_t counted = 0;
  for (int i = 0; i < 1024; ++i) counted += t.array("x").data[i];
  intstate(t.d, 0);
  EXPECT_GT(counted, 0u);
  EXPECT_LE(counted, t.d.acq.lab->sent(0));
}

TEST(PlotCommand, AFullEventBufferIsSavedWhileTheDisplayDraws) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("daq-plot-ev-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "data");
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  {
    DisplayDaq t("disk 1\ndefine x 1024\ndefine ev 64 type 10\nvector 0 x\nvector 10 ev\nloadint adc8\n");
    std::string error;
    ASSERT_TRUE(acq_use_lab_text(t.d, "[[source]]\nadc = 0\nrate = 100000\npeaks = [{centroid = 300, width = 5}]\n", error))
        << error;
    t.run();
    t.d.platform.clock = Clock();
    intstate(t.d, 1);
    EXPECT_EQ(run_plot(t, "x loop 3000"), 0);
    intstate(t.d, 0);
  }
  std::filesystem::current_path(cwd);
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir / "data" / "evt0001")) files += e.is_regular_file();
  std::filesystem::remove_all(dir);
  EXPECT_GT(files, 0u);
}

}  // namespace
}  // namespace daq::test
