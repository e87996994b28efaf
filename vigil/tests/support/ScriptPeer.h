// ScriptPeer: a test's peer written in Python (a tool script of the test
// folder's tools/), run as a child process with its output lines collected.
// A script ends when its standard input closes.
//
// Thread-safe: the lines are collected on a thread of their own; any thread
// may read them.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/Mutex.h"

extern char** environ;

namespace vigiltest {

// A script of tools/ by name, or any script by its full path.
inline std::string ToolPath(const std::string& script) {
  if (!script.empty() && script[0] == '/') return script;
  std::string dir = VIGIL_TEST_DATA_DIR;
  return dir.substr(0, dir.rfind('/')) + "/tools/" + script;
}

// One tool script as a child process: stopped when its standard input
// closes (or killed) by the destructor.
class ScriptPeer {
 public:
  ScriptPeer(const std::string& script, std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return;
    }
    args.insert(args.begin(), {"/usr/bin/python3", ToolPath(script)});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    // The environment is made before fork: the child only execs.
    std::vector<std::string> envAll(env.begin(), env.end());
    for (char** e = environ; *e; ++e) envAll.push_back(*e);  // the first of a name wins
    std::vector<char*> envp;
    for (std::string& e : envAll) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    m_stdin = in[1];
    m_stdout = out[0];
    m_reader = std::thread([this] { ReadLines(); });
  }
  ~ScriptPeer() { Stop(); }
  ScriptPeer(const ScriptPeer&) = delete;
  ScriptPeer& operator=(const ScriptPeer&) = delete;

  void Stop() {
    if (m_stdin >= 0) close(m_stdin);
    m_stdin = -1;
    if (m_pid > 0) {
      int status;
      bool ended = false;
      for (int i = 0; i < 300 && !ended; ++i) {
        ended = waitpid(m_pid, &status, WNOHANG) == m_pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (!ended) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
      }
    }
    m_pid = -1;
    if (m_reader.joinable()) m_reader.join();
    if (m_stdout >= 0) close(m_stdout);
    m_stdout = -1;
  }

  bool WaitReady(int timeoutMs = 20000) { return WaitFor("READY ", timeoutMs); }
  // Writes text to the script's standard input; false when not all of it went.
  bool Send(const std::string& text) {
    return m_stdin >= 0 && write(m_stdin, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  bool WaitFor(const std::string& prefix, int timeoutMs) {
    for (int waited = 0;; waited += 10) {
      if (Count(prefix) > 0) return true;
      if (waited >= timeoutMs || m_ended) return Count(prefix) > 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  size_t Count(const std::string& prefix) {
    CMutexLock g(m_lock);
    size_t n = 0;
    for (const std::string& l : m_lines) n += l.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
  std::vector<std::string> Lines(const std::string& prefix = "") {
    CMutexLock g(m_lock);
    std::vector<std::string> found;
    for (const std::string& l : m_lines)
      if (l.compare(0, prefix.size(), prefix) == 0) found.push_back(l);
    return found;
  }
  std::string All() {
    std::string all;
    for (const std::string& l : Lines()) all += l + "\n";
    return all;
  }

 private:
  void ReadLines() {
    std::string partial;
    char buf[1024];
    for (;;) {
      ssize_t n = read(m_stdout, buf, sizeof(buf));
      if (n <= 0) {
        m_ended = true;
        return;
      }
      partial.append(buf, static_cast<size_t>(n));
      size_t nl;
      while ((nl = partial.find('\n')) != std::string::npos) {
        CMutexLock g(m_lock);
        m_lines.push_back(partial.substr(0, nl));
        partial.erase(0, nl + 1);
      }
    }
  }

  pid_t m_pid = -1;
  int m_stdin = -1;
  int m_stdout = -1;
  std::thread m_reader;
  std::atomic<bool> m_ended{false};
  CMutex m_lock;
  std::vector<std::string> m_lines GUARDED_BY(m_lock);
};

}  // namespace vigiltest
