// A virtual X server of the test's own: Xvfb on a display number it picks
// itself (-displayfd), so runs beside other people's never share one. Gone
// with the object. Ready() is false where no Xvfb is installed. It never
// resets when its last client leaves (which would drop a program that
// connects just then, as one host follows another).
//
// With kWindowManager a window manager (openbox) runs on it as on a desktop:
// it frames, stacks and focuses the windows, and keeps a dialog above the
// window it is transient for. Ready() then waits until it manages the
// screen, and is false where no openbox is installed. Installed() tells a
// missing program (a test skips) from one that did not start (a failure).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace clienttest {

class CVirtualDisplay {
 public:
  enum Manager { kNoWindowManager, kWindowManager };

  explicit CVirtualDisplay(Manager manager = kNoWindowManager) : m_askedManager(manager == kWindowManager) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(fds[1], 3);  // kept over exec: dup2 clears close-on-exec
      const int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) {
        ::dup2(null, 1);
        ::dup2(null, 2);
      }
      ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset", "-screen", "0", "1280x1024x24",
               nullptr);
      ::_exit(127);
    }
    ::close(fds[1]);
    if (m_pid < 0) {
      ::close(fds[0]);
      return;
    }
    // The server writes its number once it takes connections.
    std::string number;
    for (;;) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 30000) <= 0) break;
      char c;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (!number.empty()) m_display = ":" + number;
    if (manager == kWindowManager && !m_display.empty() && !StartManager()) m_display.clear();
  }
  ~CVirtualDisplay() {
    // The manager first: it would only complain of its lost display.
    for (pid_t pid : {m_manager, m_pid}) {
      if (pid <= 0) continue;
      ::kill(pid, SIGTERM);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
  }
  CVirtualDisplay(const CVirtualDisplay&) = delete;
  CVirtualDisplay& operator=(const CVirtualDisplay&) = delete;

  bool Ready() const { return !m_display.empty(); }
  // Whether Xvfb, and openbox where asked for, are on the PATH.
  bool Installed() const {
    const std::string probe =
        std::string("command -v Xvfb >/dev/null") + (m_askedManager ? " && command -v openbox >/dev/null" : "");
    return std::system(probe.c_str()) == 0;
  }
  // ":N", for DISPLAY.
  const std::string& Display() const { return m_display; }

  // The window manager's client windows, bottom first as it stacks them
  // (_NET_CLIENT_LIST_STACKING); empty without a manager.
  std::vector<unsigned long> StackingOrder() const { return RootWindows("_NET_CLIENT_LIST_STACKING"); }
  // The window the manager gave the keyboard (0 for none).
  unsigned long ActiveWindow() const {
    const std::vector<unsigned long> active = RootWindows("_NET_ACTIVE_WINDOW");
    return active.empty() ? 0 : active.front();
  }

 private:
  // Starts openbox on the display and waits (at most 60 s) until it has
  // taken in the windows already there and runs, which it tells by running
  // its startup command: that sets a root property. A window mapped
  // earlier, while openbox starts, may be taken in half and stay in its
  // client list after it is gone.
  bool StartManager() {
    // Its environment made before the fork: the child of a threaded
    // program may not allocate.
    const std::string display = "DISPLAY=" + m_display;
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e)
      if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.push_back(*e);
    env.push_back(const_cast<char*>(display.c_str()));
    env.push_back(nullptr);
    const std::string started = std::string("xprop -root -f ") + kStarted + " 8s -set " + kStarted + " 1";
    char* const argv[] = {const_cast<char*>("openbox"), const_cast<char*>("--sm-disable"),
                          const_cast<char*>("--startup"), const_cast<char*>(started.c_str()), nullptr};
    m_manager = ::fork();
    if (m_manager == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) {
        ::dup2(null, 1);
        ::dup2(null, 2);
      }
      ::execvpe("openbox", argv, env.data());
      ::_exit(127);
    }
    if (m_manager < 0) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(m_manager, &status, WNOHANG) == m_manager) {
        m_manager = -1;  // not installed, or it gave up
        return false;
      }
      if (Read("xprop -display " + m_display + " -root " + kStarted + " 2>/dev/null").find("\"1\"") !=
          std::string::npos) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  static std::string Read(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      ::pclose(p);
    }
    return out;
  }

  // The window ids a root property holds, as xprop reads them.
  std::vector<unsigned long> RootWindows(const char* property) const {
    std::vector<unsigned long> ids;
    if (m_display.empty()) return ids;
    const std::string out = Read("xprop -display " + m_display + " -root " + property + " 2>/dev/null");
    const size_t hash = out.find('#');
    if (hash == std::string::npos) return ids;
    for (size_t at = out.find("0x", hash); at != std::string::npos; at = out.find("0x", at + 2)) {
      const unsigned long id = std::strtoul(out.c_str() + at, nullptr, 16);
      if (id != 0) ids.push_back(id);
    }
    return ids;
  }

  static constexpr const char* kStarted = "_TEST_WINDOW_MANAGER_STARTED";
  const bool m_askedManager;
  pid_t m_pid = -1;
  pid_t m_manager = -1;
  std::string m_display;
};

}  // namespace clienttest
