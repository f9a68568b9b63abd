// The whole program running a script loop of 10^6 turns (&add, &iflt, &goto) against tclsh
// running the same loop at its top level and inside a proc, each as a whole process started
// and waited for, so start-up and everything the program does on the way are counted. With
// 150 arrays defined by the start-up script, as a lab's is, and with none.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// 1000 turns of an outer loop around 1000 turns of an inner one, in both languages.
const char kDaqLoop[] =
    "&move 0 &1\n;outer\n&move 0 &2\n;inner\n&add 1 &2\n&iflt &2 1000 &goto inner\n"
    "&add 1 &1\n&iflt &1 1000 &goto outer\n&type done &1 &2\n";
const char kTclLoop[] =
    "set i 0\nwhile {$i < 1000} { set j 0; while {$j < 1000} { incr j }; incr i }\nputs \"done $i $j\"\n";
const char kTclProcLoop[] =
    "proc loop {} { set i 0; while {$i < 1000} { set j 0; while {$j < 1000} { incr j }; incr i };"
    " puts \"done $i $j\" }\nloop\n";

void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A working folder for each case: the script, the keyboard input, and for daq a start-up
// script defining the arrays.
struct Folder {
  fs::path dir;
  explicit Folder(int arrays) {
    char name[] = "/tmp/daq_process_bench_XXXXXX";
    dir = mkdtemp(name);
    write(dir / "loop.daq", kDaqLoop);
    write(dir / "keyboard", "loop\nexit\n");
    write(dir / "loop.tcl", kTclLoop);
    write(dir / "proc.tcl", kTclProcLoop);
    fs::create_directories(dir / "root");
    std::string ipl;
    for (int i = 0; i < arrays; ++i) ipl += "define spec" + std::to_string(i) + " 1024\n";
    if (arrays) write(dir / "$ipl.daq", ipl);
  }
  ~Folder() { fs::remove_all(dir); }
};

// Runs a program to its end with the given standard input and output; false if it failed.
bool run(const Folder& f, std::vector<std::string> argv, const char* input, const char* output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, f.dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> env_text = {"DAQ_DISPLAY=none", "DAQ_ROOT=" + (f.dir / "root").string(),
                                       "HOME=" + f.dir.string(), "PATH=" + std::string(std::getenv("PATH") ?: "")};
  std::vector<char*> args, env;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  pid_t pid;
  int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool daq_loop(const Folder& f) { return run(f, {DAQ_BINARY}, "keyboard", "/dev/null"); }
bool tcl_top_level(const Folder& f) { return run(f, {"tclsh", "loop.tcl"}, "/dev/null", "/dev/null"); }
bool tcl_proc(const Folder& f) { return run(f, {"tclsh", "proc.tcl"}, "/dev/null", "/dev/null"); }

// Each program's output once, to know it ran the whole loop.
bool loops_counted(const Folder& f) {
  auto has_done = [&](bool ok, const char* file) {
    std::ifstream in(f.dir / file);
    std::stringstream text;
    text << in.rdbuf();
    return ok && text.str().find("done 1000 1000") != std::string::npos;
  };
  return has_done(run(f, {DAQ_BINARY}, "keyboard", "daq.out"), "daq.out") &&
         has_done(run(f, {"tclsh", "loop.tcl"}, "/dev/null", "tcl.out"), "tcl.out") &&
         has_done(run(f, {"tclsh", "proc.tcl"}, "/dev/null", "proc.out"), "proc.out");
}

template <bool (*Program)(const Folder&)>
void BM_Process(benchmark::State& state) {
  Folder f(static_cast<int>(state.range(0)));
  for (auto _ : state)
    if (!Program(f)) state.SkipWithError("the program failed");
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_Process<daq_loop>)->Name("BM_DaqLoopProcess")->Arg(0)->Arg(150)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Process<tcl_top_level>)->Name("BM_TclTopLevelProcess")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Process<tcl_proc>)->Name("BM_TclProcProcess")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The three in turn, five times: how many times faster daq is than each Tcl (above 1: daq
// takes less time), the minimum, median and maximum of the five.
void BM_DaqAgainstTcl(benchmark::State& state) {
  Folder f(static_cast<int>(state.range(0)));
  if (!loops_counted(f)) {
    state.SkipWithError("a program did not run the whole loop (is tclsh installed?)");
    return;
  }
  using Clock = std::chrono::steady_clock;
  auto seconds = [](bool (*program)(const Folder&), const Folder& folder) {
    auto start = Clock::now();
    program(folder);
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  std::vector<double> vs_proc, vs_top;
  for (auto _ : state) {
    for (int round = 0; round < 5; ++round) {
      double daq = seconds(daq_loop, f), top = seconds(tcl_top_level, f), proc = seconds(tcl_proc, f);
      vs_proc.push_back(proc / daq);
      vs_top.push_back(top / daq);
    }
  }
  auto report = [&](std::vector<double> v, const std::string& name) {
    std::sort(v.begin(), v.end());
    state.counters[name + "_min"] = v.front();
    state.counters[name + "_median"] = v[v.size() / 2];
    state.counters[name + "_max"] = v.back();
  };
  report(vs_proc, "x_tcl_proc");
  report(vs_top, "x_tcl_top");
}
BENCHMARK(BM_DaqAgainstTcl)->Arg(0)->Arg(150)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
