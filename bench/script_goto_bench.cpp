// Turns per second of a script loop written with &goto: one in-place &add and one condition
// per turn, as the lab's scan scripts loop, with 0 and with 150 arrays defined. The baseline
// is the same loop in Tcl, the script language nuclear-physics histogrammers embed, run in
// the same program at its top level and inside a proc.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/daq.h"
#include "session/command_loop.h"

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

// A system as a lab has it, with a script of the loop to run as level 1.
struct DaqLoop {
  daq::Daq d;
  const std::string text = loop_script();
  explicit DaqLoop(int arrays) {
    d.platform.console.open_text("");
    d.platform.clock.set_manual();
    d.interp.ipl_done = true;
    define_arrays(d, arrays);
  }
  bool run() {
    daq::TextInput script(text, "loop.daq");
    daq::forget_script(d.script, 1);  // each run is a new script start, with its one label scan
    d.interp.level = 1;
    daq::command_loop(d, &script, d.console_out());
    d.interp.level = 0;
    d.platform.console.clear_captured();
    return std::string(d.vars.var_value[1][1]) == std::to_string(kTurns);
  }
};

void BM_DaqGotoLoop(benchmark::State& state) {
  DaqLoop loop(static_cast<int>(state.range(0)));
  for (auto _ : state)
    if (!loop.run()) state.SkipWithError("loop miscounted");
  state.SetItemsProcessed(state.iterations() * kTurns);
}
BENCHMARK(BM_DaqGotoLoop)->Arg(0)->Arg(150)->Unit(benchmark::kMillisecond);

#ifdef DAQ_HAVE_TCL
// The same loop in Tcl: at its top level (global variables), or inside a proc (local slots,
// what a script level's numbered variables are).
struct TclLoop {
  Tcl_Interp* interp = Tcl_CreateInterp();
  Tcl_Obj* script;
  explicit TclLoop(bool in_proc) {
    const std::string loop = "set i 0; while {$i < " + std::to_string(kTurns) + "} {incr i}";
    if (in_proc) Tcl_Eval(interp, ("proc loop {} { " + loop + " }").c_str());
    script = Tcl_NewStringObj(in_proc ? "loop" : loop.c_str(), -1);
    Tcl_IncrRefCount(script);
  }
  ~TclLoop() {
    Tcl_DecrRefCount(script);
    Tcl_DeleteInterp(interp);
  }
  bool run() { return Tcl_EvalObjEx(interp, script, 0) == TCL_OK; }
};

template <bool kInProc>
void BM_TclLoop(benchmark::State& state) {
  TclLoop loop(kInProc);
  for (auto _ : state)
    if (!loop.run()) state.SkipWithError("Tcl failed");
  state.SetItemsProcessed(state.iterations() * kTurns);
}
BENCHMARK(BM_TclLoop<false>)->Name("BM_TclLoop")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TclLoop<true>)->Name("BM_TclProcLoop")->Unit(benchmark::kMillisecond);

// The three timed in turn in the same warm state: how many times faster the script loop is
// than Tcl's at its top level and in a proc (above 1: daq takes less time).
void BM_GotoLoopAgainstTcl(benchmark::State& state) {
  DaqLoop daq_loop(static_cast<int>(state.range(0)));
  TclLoop top(false), proc(true);
  using Clock = std::chrono::steady_clock;
  double daq = 0, tcl_top = 0, tcl_proc = 0;
  auto time = [](auto& loop, double& total) {
    auto start = Clock::now();
    loop.run();
    total += std::chrono::duration<double>(Clock::now() - start).count();
  };
  for (auto _ : state) {
    time(daq_loop, daq);
    time(top, tcl_top);
    time(proc, tcl_proc);
  }
  state.counters["x_tcl_top"] = tcl_top / daq;
  state.counters["x_tcl_proc"] = tcl_proc / daq;
}
BENCHMARK(BM_GotoLoopAgainstTcl)->Arg(0)->Arg(150)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
