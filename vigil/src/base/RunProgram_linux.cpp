#include "base/RunProgram_linux.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// What a child reports when exec failed; not a status the program gives.
constexpr int kExecFailed = 127;

}  // namespace

int QvRunProgram(const std::string& path, const std::vector<std::string>& args) {
  if (path.empty()) return -1;
  // The child's copy of unwritten output would otherwise be lost or doubled.
  fflush(stdout);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // A pipe closed by a successful exec tells exec failure from exit 127.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) {
    close(report[0]);
    close(report[1]);
    return -1;
  }
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) dup2(null, STDIN_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    execv(path.c_str(), argv.data());
    const int err = errno;
    if (write(report[1], &err, sizeof(err)) < 0) {
      // Nothing more to say: the exit status still tells the failure.
    }
    _exit(kExecFailed);
  }
  close(report[1]);
  int err = 0;
  ssize_t got;
  while ((got = read(report[0], &err, sizeof(err))) < 0 && errno == EINTR) {
  }
  close(report[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (got > 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

void ToDevNull(int fd, int flags) {
  int null = open("/dev/null", flags);
  if (null < 0) return;
  if (null != fd) {
    dup2(null, fd);
    close(null);
  }
}

}  // namespace

int QvForkDetached() {
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return static_cast<int>(pid);
  ToDevNull(0, O_RDONLY);
  ToDevNull(1, O_WRONLY);
  ToDevNull(2, O_WRONLY);
  setsid();
  return 0;
}

void QvSilenceStandardError() {
  fflush(stderr);
  ToDevNull(2, O_WRONLY);
}
