// The program's command line: --help and --version answer and end, anything else is refused
// with the usage on standard error and status 2; with no argument the session starts.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace daq::test {
namespace {

namespace fs = std::filesystem;

// Runs the built program through the shell and checks its exit status and both output streams.
// Each case passes an argument string to run_daq, which gives the program a scratch directory as
// its home, root and working directory, and returns what it left there as a Result. The directory
// is named by process id, so calls within one process share the path and must not overlap.
struct Result {
  int status;
  std::string out, err;
};

Result run_daq(const std::string& args, const std::string& input = "") {
  const fs::path dir = fs::temp_directory_path() / ("daq-cmdline-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "input") << input;
  // args stays unquoted so that the shell splits it: "--help more" arrives as two arguments, and
  // an empty string as none.
  const std::string cmd = "cd '" + dir.string() + "' && env DAQ_DISPLAY=none HOME='" + dir.string() + "' DAQ_ROOT='" +
                          dir.string() + "' '" DAQ_BINARY "' " + args + " <input >stdout 2>stderr";
  const int raw = std::system(cmd.c_str());
  auto text = [&](const char* name) {
    std::stringstream s;
    s << std::ifstream(dir / name).rdbuf();
    return s.str();
  };
  // -1 means the shell did not exit normally, which matches no expected status. Both files must be
  // read before the directory is removed.
  Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text("stdout"), text("stderr")};
  fs::remove_all(dir);
  return r;
}

TEST(CommandLine, HelpVersionAndRefusedOptions) {
  struct Case {
    const char* args;
    int status;
    const char* out_starts;  // nullptr: nothing on standard output
    const char* err_starts;  // nullptr: nothing on standard error
  } cases[] = {
      {"--help", 0, "usage: daq [--help | --version]\n", nullptr},
      {"--version", 0, "daq " DAQ_VERSION "\n", nullptr},
      {"-x", 2, nullptr, "daq: unknown option '-x'\nusage: daq [--help | --version]\n"},
      {"--verbose", 2, nullptr, "daq: unknown option '--verbose'\nusage: daq"},
      {"lab.toml", 2, nullptr, "daq: unknown option 'lab.toml'\nusage: daq"},
      {"--help more", 2, nullptr, "daq: unexpected argument 'more'\nusage: daq"},
  };
  for (const Case& c : cases) {
    // The input ends the session should an argument wrongly start one, so the case fails on its
    // output instead of waiting.
    Result r = run_daq(c.args, "exit\n");
    EXPECT_EQ(r.status, c.status) << c.args;
    // rfind from position 0 can match only at the start, making this a prefix test.
    if (c.out_starts) EXPECT_EQ(r.out.rfind(c.out_starts, 0), 0u) << c.args << ": " << r.out;
    else EXPECT_EQ(r.out, "") << c.args;
    if (c.err_starts) EXPECT_EQ(r.err.rfind(c.err_starts, 0), 0u) << c.args << ": " << r.err;
    else EXPECT_EQ(r.err, "") << c.args;
  }
  // Unlike the prefix test above, equality also rules out text after the version line.
  EXPECT_EQ(run_daq("--version").out, "daq " DAQ_VERSION "\n");
  Result help = run_daq("--help");
  for (const char* var : {"DAQ_HW", "DAQ_LAB", "DAQ_ROOT", "DAQ_DISPLAY", "DAQ_HTTP_TOKEN", "DAQ_FIXED_TIME"})
    EXPECT_NE(help.out.find(var), std::string::npos) << var;
}

TEST(CommandLine, NoArgumentStartsTheSession) {
  Result r = run_daq("", "exit\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("DAQ> "), std::string::npos) << r.out;
}

}  // namespace
}  // namespace daq::test
