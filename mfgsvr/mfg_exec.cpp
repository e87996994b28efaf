#include "mfg_exec.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// Spawn attributes shared by every tool: the alarm and pipe signals start at
// their defaults, as the server may have changed both.
class SpawnAttr {
 public:
  SpawnAttr() {
    posix_spawnattr_init(&m_attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGALRM);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&m_attr, &defaults);
    posix_spawnattr_setflags(&m_attr, POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttr() { posix_spawnattr_destroy(&m_attr); }
  const posix_spawnattr_t* get() const { return &m_attr; }

 private:
  posix_spawnattr_t m_attr;
};

std::vector<char*> ArgvOf(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

int Spawn(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions, pid_t* pid) {
  if (argv.empty()) return EINVAL;
  std::vector<char*> args = ArgvOf(argv);
  SpawnAttr attr;
  // The child writes to the same log: what is buffered goes first.
  fflush(stdout);
  return posix_spawnp(pid, args[0], actions, attr.get(), args.data(), environ);
}

int WaitExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int MfgRunProgram(const std::vector<std::string>& argv, std::string* output, bool muteErrors) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int fds[2] = {-1, -1};
  if (output != nullptr) {
    output->clear();
    if (pipe2(fds, O_CLOEXEC) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return -1;
    }
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  }
  if (muteErrors) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  pid_t pid = -1;
  const int rc = Spawn(argv, &actions, &pid);
  posix_spawn_file_actions_destroy(&actions);
  if (fds[1] >= 0) close(fds[1]);
  if (rc != 0) {
    if (fds[0] >= 0) close(fds[0]);
    printf("cannot run %s (errno= %d)\n", argv.empty() ? "" : argv[0].c_str(), rc);
    return -1;
  }
  if (output != nullptr) {
    char buf[1024];
    for (;;) {
      const ssize_t n = read(fds[0], buf, sizeof(buf));
      if (n > 0) {
        output->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    close(fds[0]);
  }
  return WaitExit(pid);
}

bool MfgStartInBackground(const std::vector<std::string>& argv) {
  fflush(stdout);
  // An intermediate child starts the program and ends at once, so the
  // program is handed to init and never waits as the server's zombie.
  const pid_t helper = fork();
  if (helper < 0) return false;
  if (helper == 0) {
    pid_t pid = -1;
    _exit(Spawn(argv, nullptr, &pid) == 0 ? 0 : 127);
  }
  return WaitExit(helper) == 0;
}

void MfgKillAllNamed(const char* name) {
  std::string pids;
  if (MfgRunProgram({"pidof", name}, &pids) != 0) return;
  const char* p = pids.c_str();
  for (;;) {
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(p, &end, 10);
    if (end == p) break;
    p = end;
    if (errno == 0 && pid > 1 && pid <= 0x7FFFFFFF && pid != static_cast<long>(getpid())) {
      kill(static_cast<pid_t>(pid), SIGKILL);
    }
  }
}
