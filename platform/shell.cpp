#include "platform/shell.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform/platform.h"

extern char** environ;

namespace daq {

int run_program(Platform& platform, const std::vector<std::string>& argv) {
  // The child writes to the same terminal or pipe: what is ours goes out first.
  platform.console.drain_output(-1, true);
  std::fflush(stderr);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A child must not eat piped input meant for the command reader; on a terminal it gets the
  // terminal, as any shell command would.
  if (!platform.console.terminal()) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The program ignores SIGPIPE; the child gets the default back (its caught signals are
  // reset by the exec anyway). Without a terminal the child is a process group of its own,
  // so that a Ctrl-C passed on reaches every process of the command.
  const bool own_group = !platform.console.terminal();
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | (own_group ? POSIX_SPAWN_SETPGROUP : 0));
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return -1;

  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0) return -1;
    platform.wait_ms(2);
    if (platform.interrupted()) {
      // Ctrl-C is the child's: a terminal has sent it to the child as well; sent to the
      // program alone, it is passed on.
      if (own_group) kill(-pid, SIGINT);
      platform.clear_interrupt();
    }
  }
  // A Ctrl-C that ended the child reached the program too; it was the child's.
  platform.take_signals();
  platform.clear_interrupt();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_shell(Platform& platform, const std::string& text) {
  return run_program(platform, {"/bin/sh", "-c", text});
}

}  // namespace daq
