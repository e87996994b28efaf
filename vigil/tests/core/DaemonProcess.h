// Runs the vigil daemon as a child process on a test's sandbox root and
// queue key, and talks to it through its command queue.
//
// The daemon's standard output and error go to "<root>/daemon.out", with the
// step trace on. The destructor kills a daemon still running and removes its
// queue, so a failing test leaves nothing behind; a test program killed
// outright takes its daemon with it. Start it from the test's main thread:
// the daemon ends with the thread that started it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <thread>

#include <string>
#include <vector>

#include "base/PathConst.h"
#include "base/SysVQueue_linux.h"
#include "support/TestRoot.h"

extern char** environ;

namespace coretest {

inline void SleepFor(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Under the sanitizers on a busy machine the daemon can take many seconds to
// start or stop; a passing run never waits this out, a hung daemon still fails.
constexpr int kDaemonWaitMs = 20000;

class CDaemonProcess {
 public:
  explicit CDaemonProcess(const vigiltest::CTestRoot& root)
      : m_root(root), m_outPath(root.Path("/daemon.out")), m_key(QvIpcKey(IPC_KEY_DAEMON_OFFSET)) {
    WriteServerSettings();
  }
  ~CDaemonProcess() {
    if (m_pid > 0) {
      kill(launcher.empty() ? m_pid : -m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    int id = QueueId();
    if (id >= 0) QvSysVQueueRemove(id);
  }
  CDaemonProcess(const CDaemonProcess&) = delete;
  CDaemonProcess& operator=(const CDaemonProcess&) = delete;

  // The daemon's working folder; empty: the test's own.
  std::string workDir;
  // A program (and its arguments) that runs the daemon, whose path comes
  // last; empty: the daemon runs itself. A launcher gets a process group of
  // its own, killed whole by the destructor.
  std::vector<std::string> launcher;
  // The central-management service of "cmsserver.ini": off unless a test
  // turns it on (then on a free port) before WriteServerSettings.
  bool qvenEnabled = false;
  int qvenPort = 0;
  // Ports written into "liveserver.ini".
  int livePort = 0;
  int playbackPort = 0;
  // Further lines of its "[LiveServer]" and "[PlaybackServer]" sections.
  std::string liveSettings, playbackSettings;

  // Writes "liveserver.ini" with two free ports.
  void WriteServerSettings() {
    livePort = vigiltest::FreeTcpPort();
    do playbackPort = vigiltest::FreeTcpPort();
    while (playbackPort == livePort);
    vigiltest::WriteFile(m_root.Path("/etc/nvr/liveserver.ini"),
                         "[LiveServer]\nPort=" + std::to_string(livePort) + "\n" + liveSettings +
                             "[PlaybackServer]\nPort=" + std::to_string(playbackPort) + "\n" + playbackSettings);
    do qvenPort = vigiltest::FreeTcpPort();
    while (qvenPort == livePort || qvenPort == playbackPort);
    vigiltest::WriteFile(
        m_root.Path("/etc/nvr/cmsserver.ini"),
        "[CMSServer]\nPort=" + std::to_string(qvenPort) + "\nEnable=" + (qvenEnabled ? "1" : "0") + "\nMaxConn=8\n");
  }

  // Starts the daemon with extra "NAME=value" environment entries; the
  // step trace is on unless they say otherwise.
  bool Start(const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (strncmp(*e, "VIGIL_DAEMON_TRACE=", 19) != 0 && strncmp(*e, "REQUEST_METHOD=", 15) != 0) env.push_back(*e);
    }
    if (std::none_of(extraEnv.begin(), extraEnv.end(),
                     [](const std::string& e) { return e.rfind("VIGIL_DAEMON_TRACE=", 0) == 0; }))
      env.push_back("VIGIL_DAEMON_TRACE=1");
    for (const auto& e : extraEnv) env.push_back(e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::vector<std::string> args = launcher;
    args.push_back(VIGIL_BINARY);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      // A test program killed at its time limit runs no destructor: the
      // daemon ends with it rather than record on unwatched.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(126);
      if (!launcher.empty()) setpgid(0, 0);
      if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
      int fd = open(m_outPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
      }
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    m_pid = pid;
    return true;
  }

  // Start, then wait until the output holds marker. A free port taken by
  // someone else between the choice and the daemon's listen is not the
  // daemon's fault: then new ports are chosen and the daemon started again.
  bool StartUntil(const std::string& marker, const std::vector<std::string>& extraEnv = {}) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (!Start(extraEnv)) return false;
      for (int waited = 0; waited < kDaemonWaitMs; waited += 10) {
        std::string out = Output();
        if (out.find(marker) != std::string::npos) return true;
        if (out.find("CTCPService::Start Listen") != std::string::npos) {
          WaitExit(2000);
          break;
        }
        SleepFor(10);
      }
      if (Running()) return false;
      unlink(m_outPath.c_str());
      WriteServerSettings();
    }
    return false;
  }
  // Start, then wait until the command loop runs.
  bool StartServing(const std::vector<std::string>& extraEnv = {}) {
    return StartUntil("trace: start: command loop\n", extraEnv);
  }

  // Waits until the output holds text; false after ms.
  bool WaitFor(const std::string& text, int ms = kDaemonWaitMs) {
    for (int waited = 0;; waited += 10) {
      if (Output().find(text) != std::string::npos) return true;
      if (waited >= ms) return false;
      SleepFor(10);
    }
  }
  std::string Output() const { return vigiltest::ReadFile(m_outPath); }
  // Moves the output so far aside ("<root>/daemon.out.<n>"), so that the
  // markers the next start waits for are that start's own.
  void SetOutputAside() { rename(m_outPath.c_str(), (m_outPath + "." + std::to_string(++m_asideCount)).c_str()); }

  // The trace lines beginning with prefix, without "trace: ".
  std::vector<std::string> Trace(const std::string& prefix) const {
    std::vector<std::string> lines;
    std::string out = Output();
    size_t pos = 0;
    const std::string mark = "trace: " + prefix;
    while ((pos = out.find(mark, pos)) != std::string::npos) {
      if (pos == 0 || out[pos - 1] == '\n') {
        size_t end = out.find('\n', pos);
        lines.push_back(out.substr(pos + 7, end - pos - 7));
      }
      pos += mark.size();
    }
    return lines;
  }

  // The exit status once the daemon ended within ms; -1 when it had to be
  // killed, -2 when it ended by a signal.
  int WaitExit(int ms = kDaemonWaitMs) {
    if (m_pid <= 0) return -1;
    for (int waited = 0;; waited += 10) {
      int status = 0;
      pid_t r = waitpid(m_pid, &status, WNOHANG);
      if (r == m_pid) {
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
      }
      if (waited >= ms) break;
      SleepFor(10);
    }
    kill(launcher.empty() ? m_pid : -m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    return -1;
  }
  // True while the daemon has not ended.
  bool Running() {
    if (m_pid <= 0) return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid) return true;
    m_pid = -1;
    return false;
  }
  pid_t Pid() const { return m_pid; }
  void Signal(int sig) { kill(m_pid, sig); }

  int Key() const { return m_key; }
  // The queue's id, or -1.
  int QueueId() const {
    int id = -1;
    return QvSysVQueueGet(m_key, FALSE, 0, &id) == 0 ? id : -1;
  }
  // Sends size bytes of text (zero-padded) with the type. 0 or errno.
  int Send(long type, const std::string& text, size_t size = 16) {
    std::string bytes = text;
    bytes.resize(size, '\0');
    return QvSysVQueueSend(QueueId(), type, bytes.data(), size, FALSE);
  }
  // Takes the next reply within ms; its bytes go to bytes. False on time-out.
  bool Reply(std::string& bytes, int ms = 3000) {
    char buf[QV_SYSV_MAX_TEXT];
    for (int waited = 0;; waited += 5) {
      size_t got = 0;
      if (QvSysVQueueReceive(QueueId(), 1001, buf, sizeof(buf), TRUE, nullptr, &got) == 0) {
        bytes.assign(buf, got);
        return true;
      }
      if (waited >= ms) return false;
      SleepFor(5);
    }
  }
  // Sends a command and waits until the daemon has handled it: a CPUMEM sent
  // behind it is answered only afterwards (commands of one type run in order).
  bool SendAndSync(long type, const std::string& word) {
    if (Send(type, word) != 0 || Send(type, "CPUMEM") != 0) return false;
    std::string reply;
    return Reply(reply);
  }

 private:
  const vigiltest::CTestRoot& m_root;
  std::string m_outPath;
  int m_key;
  pid_t m_pid = -1;
  int m_asideCount = 0;
};

}  // namespace coretest
