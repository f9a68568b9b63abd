/*
 * Checks the command's words, gathers the files they name and has them written as HDF5, CSV or
 * JSON, chosen by the output name's extension. The words and the output name are checked before
 * the files are read, so a mistake there costs no time. Signal handlers are set between gathering
 * and writing; they and the writers both take the temporary name from temporary_output_name, which
 * answers alike within one process. Skipped files do not stop the export, but they turn its exit
 * status to 1.
 */
#include "export/export_command.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "export/run_export.h"

namespace daq {

namespace {

int usage() {
  std::fputs("usage: daqfile export [-f] -o OUT.h5|OUT.csv|OUT.json PATH ...\n"
             "  PATH: spectrum files, event files, or folders such as data/dsk0003 and data/evt0003\n"
             "  -f: replace OUT when it exists\n",
             stderr);
  return 2;
}

// Lower-cases what follows the last dot, so OUT.H5 counts as h5. Only the file name is searched:
// run.3/out has no extension, although its folder has a dot.
std::string extension(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  const size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// The temporary output, removed when the export is interrupted (Ctrl-C, the terminal closed,
// kill), so that nothing half-written is left under any name.
char g_temporary[4096];

// Runs as a signal handler, so it keeps to unlink and _exit, which are async-signal-safe. The
// status follows the shell's custom: SIGINT is 2 and gives 130.
void remove_temporary_and_end(int sig) {
  unlink(g_temporary);
  _exit(128 + sig);
}

void remove_temporary_on_signals(const std::string& out) {
  const std::string temporary = temporary_output_name(out);
  if (temporary.size() >= sizeof g_temporary) return;
  // The name must be in the buffer before the first sigaction, since a signal may arrive right
  // after it.
  std::memcpy(g_temporary, temporary.c_str(), temporary.size() + 1);
  struct sigaction action {};
  action.sa_handler = remove_temporary_and_end;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(sig, &action, nullptr);
}

}  // namespace

int export_command(int argc, char** argv) {
  std::string out;
  bool replace = false;
  std::vector<std::string> paths;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-o") {
      // Refuses -o as the last word, and a second -o once a name is set.
      if (++i == argc || !out.empty()) return usage();
      out = argv[i];
    } else if (a == "-f") {
      replace = true;
    } else if (a == "--") {
      for (++i; i < argc; ++i) paths.push_back(argv[i]);
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else {
      paths.push_back(a);
    }
  }
  if (out.empty() || paths.empty()) return usage();
  const std::string ext = extension(out);
  if (ext != "h5" && ext != "hdf5" && ext != "csv" && ext != "json") {
    std::fprintf(stderr, "daqfile: %s: the output's name must end in .h5, .csv or .json\n", out.c_str());
    return 2;
  }
  std::error_code ec;
  // symlink_status does not follow links, so a link whose target is gone still counts as existing.
  if (!replace && std::filesystem::exists(std::filesystem::symlink_status(out, ec))) {
    std::fprintf(stderr, "daqfile: %s exists; give -f to replace it\n", out.c_str());
    return 2;
  }

  const RunFiles run = collect_run_files(paths);
  for (const std::string& s : run.skipped) std::fprintf(stderr, "daqfile: skipped %s\n", s.c_str());
  if (run.disks.empty()) {
    std::fprintf(stderr, "daqfile: no spectrum file, event file or run log to export; %s not written\n", out.c_str());
    return 2;
  }
  remove_temporary_on_signals(out);
  std::string error;
  bool written;
  if (ext == "csv") written = write_whole_output(out, run_spectra_csv(run), error, replace);
  else if (ext == "json") written = write_whole_output(out, run_spectra_json(run), error, replace);
  else written = write_run_hdf5(run, out, error, replace);
  if (!written) {
    std::fprintf(stderr, "daqfile: %s\n", error.c_str());
    return 2;
  }
  size_t spectra = 0, event_files = 0;
  for (const auto& [disk, d] : run.disks) {
    spectra += d.spectra.size();
    for (const auto& [name, b] : d.events) event_files += b.files.size();
  }
  if (ext == "h5" || ext == "hdf5")
    std::printf("%s: %zu spectra, %zu event files, %zu disks\n", out.c_str(), spectra, event_files, run.disks.size());
  else
    std::printf("%s: %zu spectra\n", out.c_str(), spectra);
  if (!run.skipped.empty()) {
    std::fprintf(stderr, "daqfile: %zu files could not be exported\n", run.skipped.size());
    return 1;
  }
  return 0;
}

}  // namespace daq
