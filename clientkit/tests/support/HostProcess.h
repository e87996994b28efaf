// A host program (vistel-host, replon-host) as a test drives it: started
// with its command line, lines written to its standard input, lines read
// from its standard output with a generous wait, its exit status. A host
// that died fails the test that writes to it, with its end in the message;
// it does not take the test program down with SIGPIPE.
#pragma once

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "base/Sanitizers.h"

namespace clienttest {

// ThreadSanitizer's runtime keeps a thread of its own in every program,
// which wakes every 100 ms; a count of a program's wake-ups allows for it.
#if VIGIL_TSAN()
constexpr long kSanitizerWakeUpsPerSecond = 10;
#else
constexpr long kSanitizerWakeUpsPerSecond = 0;
#endif

class CHostProcess {
 public:
  explicit CHostProcess(const char* program) : m_program(program) {}
  ~CHostProcess() {
    CloseInput();
    if (m_pid > 0) {
      if (!WaitExit(20000)) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
      }
    }
    if (m_out >= 0) ::close(m_out);
  }
  CHostProcess(const CHostProcess&) = delete;
  CHostProcess& operator=(const CHostProcess&) = delete;

  bool Start(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return false;
    m_pid = ::fork();
    if (m_pid < 0) return false;
    if (m_pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(m_program.c_str()));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(m_program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    m_in = in[1];
    m_out = out[0];
    return true;
  }

  bool Send(const std::string& line) {
    const std::string data = line + "\n";
    // The pipe's SIGPIPE is held back on this thread while writing, and
    // one the write raised is taken before it is let through again.
    sigset_t pipeSignal, old;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    size_t done = 0;
    int error = 0;
    while (done < data.size()) {
      const ssize_t n = ::write(m_in, data.data() + done, data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? errno : EIO;
        break;
      }
      done += static_cast<size_t>(n);
    }
    if (error == EPIPE && !sigismember(&old, SIGPIPE)) {
      const timespec none{0, 0};
      sigtimedwait(&pipeSignal, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (error != 0)
      ADD_FAILURE() << "the host program (" << m_program << ") takes no more input: " << strerror(error) << "; "
                    << State();
    return error == 0;
  }

  // Whether the program still runs, or how it ended (it stays unreaped).
  std::string State() const {
    if (m_pid <= 0) return "not running";
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
      return "it still runs";
    if (info.si_code == CLD_EXITED) return "it exited with status " + std::to_string(info.si_status);
    return "it was ended by signal " + std::to_string(info.si_status) + " (" + strsignal(info.si_status) + ")";
  }

  // The next line, or "" when none came within ms.
  std::string ReadLine(int ms = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const size_t nl = m_buffer.find('\n');
      if (nl != std::string::npos) {
        std::string line = m_buffer.substr(0, nl);
        m_buffer.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::string();
      pollfd p{m_out, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(m_out, chunk, sizeof chunk);
      if (n <= 0) return std::string();
      m_buffer.append(chunk, static_cast<size_t>(n));
    }
  }

  // Lines until one containing text (kept in seen), or "" after ms.
  std::string ReadUntil(const std::string& text, std::vector<std::string>* seen = nullptr, int ms = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      const std::string line = ReadLine(ms);
      if (line.empty()) return line;
      if (seen) seen->push_back(line);
      if (line.find(text) != std::string::npos) return line;
    }
    return std::string();
  }

  void CloseInput() {
    if (m_in >= 0) ::close(m_in);
    m_in = -1;
  }

  // The times the program's threads went to sleep and woke (voluntary
  // context switches) so far; -1 when it does not run. Preemption by a
  // busy machine is not counted.
  long WakeUps() const {
    if (m_pid <= 0) return -1;
    const std::string task = "/proc/" + std::to_string(m_pid) + "/task";
    DIR* dir = ::opendir(task.c_str());
    if (dir == nullptr) return -1;
    long sum = 0;
    while (dirent* e = ::readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream status(task + "/" + e->d_name + "/status");
      for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) sum += std::stol(line.substr(24));
    }
    ::closedir(dir);
    return sum;
  }

  // The wake-ups of the next ms milliseconds; -1 when it does not run.
  long WakeUpsWithin(int ms) const {
    const long before = WakeUps();
    ::usleep(static_cast<useconds_t>(ms) * 1000);
    const long after = WakeUps();
    return before < 0 || after < 0 ? -1 : after - before;
  }

  // The exit status once it ended within ms; false while it runs.
  bool WaitExit(int ms, int* code = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      int status = 0;
      const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
      if (r == m_pid) {
        m_pid = -1;
        if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      }
      if (std::chrono::steady_clock::now() >= end) return false;
      ::usleep(20000);
    }
  }

 private:
  std::string m_program;
  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  std::string m_buffer;
};

}  // namespace clienttest
