#include "clientkit/platform/ChildProgram.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace clientkit {

bool StartProgram(const std::string& program, const std::vector<std::string>& args, int input, bool quietOutput,
                  int output) {
  if (program.empty()) return false;
  // Built before the fork: the child only calls what is safe there.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The exec error comes back through a pipe that a successful exec closes.
  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) return false;
  const pid_t child = fork();
  if (child < 0) {
    close(pipefd[0]);
    close(pipefd[1]);
    return false;
  }
  if (child == 0) {
    // The middle process ends at once, so the program is nobody's zombie.
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      setsid();
      if (input >= 0) dup2(input, STDIN_FILENO);
      if (output >= 0) {
        dup2(output, STDOUT_FILENO);
      } else if (quietOutput) {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) dup2(null, STDOUT_FILENO);
      }
      execvp(argv[0], argv.data());
      const int err = errno;
      if (write(pipefd[1], &err, sizeof err) < 0) _exit(127);
      _exit(127);
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  close(pipefd[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int err = 0;
  ssize_t n;
  while ((n = read(pipefd[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  close(pipefd[0]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

int StartProgramWithInput(const std::string& program, const std::vector<std::string>& args) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const bool started = StartProgram(program, args, fds[0], true);
  close(fds[0]);
  if (!started) {
    close(fds[1]);
    return -1;
  }
  return fds[1];
}

int StartProgramWithInput(const std::string& program, const std::vector<std::string>& args, int& output) {
  output = -1;
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return -1;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return -1;
  }
  const bool started = StartProgram(program, args, in[0], true, out[1]);
  close(in[0]);
  close(out[1]);
  if (!started) {
    close(in[1]);
    close(out[0]);
    return -1;
  }
  output = out[0];
  return in[1];
}

}  // namespace clientkit
