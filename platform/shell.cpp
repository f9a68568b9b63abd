#include "platform/shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform/platform.h"

extern char** environ;

namespace daq {

int run_program(Platform& platform, const std::vector<std::string>& argv) {
  std::fflush(platform.console.out());
  std::fflush(stderr);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A child must not eat piped input meant for the command reader; on a terminal it gets the
  // terminal, as any shell command would.
  if (!platform.console.terminal()) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;

  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0) return -1;
    platform.wait_ms(2);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_shell(Platform& platform, const std::string& text) {
  return run_program(platform, {"/bin/sh", "-c", text});
}

}  // namespace daq
