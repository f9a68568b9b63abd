// Turns per second of a script loop written with &goto: one in-place &add and one condition
// per turn, as the lab's scan scripts loop. The baseline is the same loop in Tcl, the script
// language nuclear-physics histogrammers embed, run in the same program.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "app/daq.h"
#include "interp/command_loop.h"

#ifdef DAQ_HAVE_TCL
#include <tcl.h>
#endif

namespace {

constexpr int kTurns = 10000;

// A script as long as a real one: the loop sits after a page of other lines, so a jump that
// scanned the file from its start would pay for all of them on every turn.
std::string loop_script() {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "rem setting up the run, line " + std::to_string(i) + "\n";
  text += "&move 0 &1\n;loop\n&add 1 &1\n&iflt &1 " + std::to_string(kTurns) + " &goto loop\n";
  return text;
}

// A system with as many arrays as the lab's start-up script leaves: 0 or 150.
void define_arrays(daq::Daq& d, int arrays) {
  std::string defines;
  for (int i = 0; i < arrays; ++i) defines += "define spec" + std::to_string(i) + " 1024\n";
  d.platform.console.open_text(defines);
  daq::command_loop(d, &d.platform.console, d.console_out());
  d.interp.exit_requested = false;
  d.platform.console.open_text("");
}

void BM_DaqGotoLoop(benchmark::State& state) {
  daq::Daq d;
  d.platform.console.open_text("");
  d.platform.clock.set_manual();
  d.interp.ipl_done = true;
  define_arrays(d, static_cast<int>(state.range(0)));
  const std::string text = loop_script();
  for (auto _ : state) {
    daq::TextInput script(text, "loop.daq");
    daq::forget_script(d.script, 1);  // each run is a new script start, with its one label scan
    d.interp.level = 1;
    daq::command_loop(d, &script, d.console_out());
    d.interp.level = 0;
    if (std::string(d.vars.var_value[1][1]) != std::to_string(kTurns)) state.SkipWithError("loop miscounted");
    d.platform.console.clear_captured();
  }
  state.SetItemsProcessed(state.iterations() * kTurns);
}
BENCHMARK(BM_DaqGotoLoop)->Arg(0)->Arg(150)->Unit(benchmark::kMillisecond);

#ifdef DAQ_HAVE_TCL
void BM_TclLoop(benchmark::State& state) {
  Tcl_Interp* interp = Tcl_CreateInterp();
  const std::string text = "set i 0; while {$i < " + std::to_string(kTurns) + "} {incr i}";
  Tcl_Obj* script = Tcl_NewStringObj(text.c_str(), -1);
  Tcl_IncrRefCount(script);
  for (auto _ : state) {
    if (Tcl_EvalObjEx(interp, script, 0) != TCL_OK) state.SkipWithError("Tcl failed");
  }
  Tcl_DecrRefCount(script);
  Tcl_DeleteInterp(interp);
  state.SetItemsProcessed(state.iterations() * kTurns);
}
BENCHMARK(BM_TclLoop)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
