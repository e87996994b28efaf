// The GStreamer RTSP server of tools/rtsp_test_server.py as a test peer:
// started on 127.0.0.1 on a free port, its event lines collected, and
// stopped (and reaped) when the object goes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/Mutex.h"
#include "support/TestRoot.h"

namespace rtspgst {

inline std::string Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// True when the server script can run here (python3 with the GStreamer RTSP
// server bindings).
inline bool Available() {
  return vigiltest::RunCommand(Python() +
                               " -c \"import gi; gi.require_version('GstRtspServer', '1.0'); "
                               "from gi.repository import GstRtspServer\" >/dev/null 2>&1") == 0;
}

class GstServer {
 public:
  // auth: none, basic, digest or both; timeoutSec: the session time-out;
  // mounts: comma-separated, empty for all (the "/mpeg4" file costs a second);
  // extraArgs: further arguments of the script; port: 0 for a free one, or
  // the port of an earlier server that went away (a camera coming back).
  GstServer(const std::string& auth, int timeoutSec, const std::string& mounts = "", const std::string& user = "user",
            const std::string& password = "secret", const std::vector<std::string>& extraArgs = {}, int port = 0)
      : m_port(port > 0 ? port : 0) {
#ifdef VIGIL_RTSP_TEST_SERVER
    std::string script = VIGIL_RTSP_TEST_SERVER;
#else
    std::string script = std::string(VIGIL_TEST_DATA_DIR);
    script = script.substr(0, script.rfind('/')) + "/tools/rtsp_test_server.py";
#endif
    m_args = {Python(),   script, "--port",     std::to_string(m_port),
              "--auth",   auth,   "--timeout",  std::to_string(timeoutSec),
              "--user",   user,   "--password", password,
              "--mounts", mounts};
    m_args.insert(m_args.end(), extraArgs.begin(), extraArgs.end());
    Launch();
  }
  ~GstServer() { Stop(); }
  GstServer(const GstServer&) = delete;
  GstServer& operator=(const GstServer&) = delete;

  // Ends the server now (a camera that goes away); the destructor does it too.
  void Stop() {
    if (m_stdin >= 0) close(m_stdin);  // the script ends when its input closes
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

  // Stops the server and starts it again on its port (a camera going away
  // and coming back); the earlier lines stay. True once it is ready again.
  // A fixed port (a camera's 554) may be taken by another test's server
  // while this one is down: the start is tried again until the time is up.
  bool Restart(int timeoutMs = 15000) {
    m_args[3] = std::to_string(Port());  // back on the port it had
    const size_t ready = Count("READY ");
    Stop();
    for (int waited = 0;;) {
      m_ended = false;
      Launch();
      for (; Count("READY ") == ready && !m_ended; waited += 10) {
        if (waited >= timeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (Count("READY ") > ready) return true;
      Stop();  // ended before it was ready: the port was not free
      if (waited >= timeoutMs) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      waited += 200;
    }
  }

  // One line to the script's standard input ("STATUS 3 1").
  bool Say(const std::string& line) {
    const std::string text = line + "\n";
    return m_stdin >= 0 && write(m_stdin, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

  // Waits for the "READY" line.
  bool WaitReady(int timeoutMs = 15000) { return WaitFor("READY ", timeoutMs); }
  // The server's process, for a test that stops and resumes it (a hung camera).
  pid_t Pid() const { return m_pid; }
  // The server binds a free port itself (a port picked beforehand may be
  // taken by another test before the script binds it) and names it in its
  // "READY" line: the first call waits for that line; -1 when none came.
  int Port() {
    if (m_port == 0 && WaitReady()) {
      CMutexLock g(m_lock);
      for (const std::string& l : m_lines) {
        if (l.compare(0, 6, "READY ") == 0) {
          m_port = atoi(l.c_str() + 6);
          break;
        }
      }
    }
    return m_port > 0 ? m_port : -1;
  }
  std::string Url(const std::string& mount) { return "rtsp://127.0.0.1:" + std::to_string(Port()) + mount; }

  // True once a line starting with prefix has come, within timeoutMs
  // (false at once when the server has ended).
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
  std::string Lines() {
    CMutexLock g(m_lock);
    std::string all;
    for (const std::string& l : m_lines) all += l + "\n";
    return all;
  }

 private:
  void Launch() {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return;
    }
    std::vector<std::string> args = m_args;
    std::vector<char*> argv;  // made before fork: the child only execs
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    m_stdin = in[1];
    m_stdout = out[0];
    m_reader = std::thread([this] { ReadLines(); });
  }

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

  int m_port;                       // the test's thread only
  std::vector<std::string> m_args;  // the script and its arguments
  pid_t m_pid = -1;
  int m_stdin = -1;
  int m_stdout = -1;
  std::thread m_reader;
  std::atomic<bool> m_ended{false};  // its output closed
  CMutex m_lock;
  std::vector<std::string> m_lines GUARDED_BY(m_lock);
};

}  // namespace rtspgst
