// The token reader on a large script against a bare loop over the same bytes, and the
// start-up to the first prompt.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/daq.h"
#include "session/command_loop.h"

extern char** environ;

namespace {

// A script of the kind the lab writes: commands, numbers, names, comments, quoted texts.
std::string large_script() {
  std::string s;
  for (int i = 0; i < 20000; ++i) {
    s += "define spec" + std::to_string(i % 97) + " 4096 type 5 clear 0   ; a comment here\n";
    s += "vector " + std::to_string(i % 150) + " spec 0x1F 2.5e3 \"quoted text\" -12\n";
  }
  return s;
}

const std::string& script() {
  static const std::string s = large_script();
  return s;
}

// The floor: every byte read once and classified as blank or not (not inlined, so that it
// is the same code wherever it is timed).
[[gnu::noinline]] size_t bare_byte_loop(const std::string& s) {
  size_t words = 0;
  bool in_word = false;
  for (unsigned char c : s) {
    bool blank = c == ' ' || c == '\n' || c == '\t';
    words += !blank && !in_word;
    in_word = !blank;
  }
  return words;
}

void BM_BareByteLoop(benchmark::State& state) {
  const std::string& s = script();
  for (auto _ : state) benchmark::DoNotOptimize(bare_byte_loop(s));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_BareByteLoop);

// A system with as many arrays as the lab's start-up script leaves (0 or 150): every word the
// reader reads is looked up among their names, and the script's spec0 to spec96 are among them.
std::unique_ptr<daq::Daq> system_with_arrays(int arrays) {
  auto d = std::make_unique<daq::Daq>();
  std::string defines;
  for (int i = 0; i < arrays; ++i) defines += "define spec" + std::to_string(i) + " 1024\n";
  d->platform.console.open_text(defines);
  d->platform.clock.set_manual();
  d->interp.ipl_done = true;
  daq::command_loop(*d, &d->platform.console, d->console_out());
  d->platform.console.clear_captured();
  d->interp.exit_requested = false;
  return d;
}

size_t read_all_tokens(daq::Daq& d, const std::string& s) {
  daq::TextInput in(s);
  d.interp.current_input = &in;
  char buf[daq::kTokenChars + 1];
  size_t tokens = 0;
  while (daq::get_token(d, buf) != daq::T_EOF) ++tokens;
  return tokens;
}

void BM_TokenReader(benchmark::State& state) {
  const std::string& s = script();
  auto d = system_with_arrays(static_cast<int>(state.range(0)));
  size_t tokens = 0;
  for (auto _ : state) tokens += read_all_tokens(*d, s);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
  state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TokenReader)->Arg(0)->Arg(150);

// The reader's speed as a share of the bare loop's, both timed in turn on the same bytes in
// the same warm state.
void BM_TokenReaderShareOfBareLoop(benchmark::State& state) {
  const std::string& s = script();
  auto d = system_with_arrays(static_cast<int>(state.range(0)));
  using Clock = std::chrono::steady_clock;
  double reader = 0, bare = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(read_all_tokens(*d, s));
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(bare_byte_loop(s));
    auto t2 = Clock::now();
    reader += std::chrono::duration<double>(t1 - t0).count();
    bare += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["reader_share"] = bare / reader;
}
BENCHMARK(BM_TokenReaderShareOfBareLoop)->Arg(0)->Arg(150);

// A fresh system up to its first prompt, in the process.
void BM_StartupInProcess(benchmark::State& state) {
  for (auto _ : state) {
    daq::Daq d;
    d.platform.console.open_text({});
    std::string error;
    daq::start_system(d, error);
    daq::write_banner(d);
    std::fflush(d.console_out());
  }
}
BENCHMARK(BM_StartupInProcess)->Unit(benchmark::kMicrosecond);

// The whole program: started, banner and first prompt written, ended by the end of input.
void BM_StartupProcess(benchmark::State& state) {
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(DAQ_BINARY), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, DAQ_BINARY, &actions, nullptr, argv, environ) != 0) {
      state.SkipWithError("cannot start daq");
      break;
    }
    int status;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
  }
}
BENCHMARK(BM_StartupProcess)->Unit(benchmark::kMillisecond);

}  // namespace
