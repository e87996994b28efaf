// Runs a program as the first process of a fresh PID namespace, inside a
// named network namespace, with /proc mounted for that PID namespace: the
// test's private board. Programs listed with --before start first (left-over
// processes for the program to find). Every process that ends in the
// namespace is reported as a line of the status file:
//   "launched exit N"          the program started last
//   "<comm> exit N" / "<comm> signal N"   any other (orphans included)
// It ends when no process is left; killing it (SIGKILL) ends the namespace.
//
//   mfg_ns_init NETNS STATUS_FILE [--before PROGRAM]... -- PROGRAM
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

[[noreturn]] void Die(const char* what) {
  perror(what);
  _exit(120);
}

pid_t Start(const std::string& program) {
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) {
    errno = rc;
    Die(program.c_str());
  }
  return pid;
}

std::string CommOf(pid_t pid) {
  char path[64];
  snprintf(path, sizeof(path), "/proc/%d/comm", static_cast<int>(pid));
  FILE* f = fopen(path, "r");
  if (f == nullptr) return "?";
  char name[64] = "";
  if (fgets(name, sizeof(name), f) == nullptr) name[0] = '\0';
  fclose(f);
  name[strcspn(name, "\n")] = '\0';
  return name;
}

[[noreturn]] void RunInit(const std::string& statusFile, const std::vector<std::string>& before,
                          const std::string& program) {
  // A mount namespace of its own: the launcher outside the PID namespace
  // keeps the /proc it can read.
  if (unshare(CLONE_NEWNS) != 0) Die("unshare mount");
  if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) Die("mount /proc");
  const int status = open(statusFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (status < 0) Die(statusFile.c_str());
  for (const std::string& p : before) Start(p);
  const pid_t launched = Start(program);
  for (;;) {
    siginfo_t info;
    std::memset(&info, 0, sizeof(info));
    // Peek first: the name is readable only until the process is reaped.
    if (waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      _exit(0);
    }
    const std::string comm = info.si_pid == launched ? "launched" : CommOf(info.si_pid);
    int st = 0;
    waitpid(info.si_pid, &st, 0);
    char line[128];
    const int n = WIFEXITED(st) ? snprintf(line, sizeof(line), "%s exit %d\n", comm.c_str(), WEXITSTATUS(st))
                                : snprintf(line, sizeof(line), "%s signal %d\n", comm.c_str(), WTERMSIG(st));
    if (write(status, line, static_cast<size_t>(n)) != n) Die("status");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: %s NETNS STATUS_FILE [--before PROGRAM]... -- PROGRAM\n", argv[0]);
    return 2;
  }
  const std::string netns = std::string("/run/netns/") + argv[1];
  const std::string statusFile = argv[2];
  std::vector<std::string> before;
  int i = 3;
  for (; i + 1 < argc && std::strcmp(argv[i], "--before") == 0; i += 2) before.push_back(argv[i + 1]);
  if (i + 2 != argc || std::strcmp(argv[i], "--") != 0) {
    fprintf(stderr, "%s: bad arguments\n", argv[0]);
    return 2;
  }
  const std::string program = argv[i + 1];

  const int fd = open(netns.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) Die(netns.c_str());
  close(fd);
  if (unshare(CLONE_NEWNS | CLONE_NEWPID) != 0) Die("unshare");
  // Mounts made for the board stay inside its mount namespace.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) Die("mount private");

  const pid_t init = fork();
  if (init < 0) Die("fork");
  if (init == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    RunInit(statusFile, before, program);
  }
  int st = 0;
  while (waitpid(init, &st, 0) < 0 && errno == EINTR) {
  }
  // _exit: a leak check at exit would start its helper in the PID namespace,
  // which is dead by now.
  _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 121);
}
