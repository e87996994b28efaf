// A host program as the end-to-end tests run it: a child process with its
// own HOME and XDG folders under a folder of the test, its standard error
// kept in a file there (the hosts' message boxes land on it), requests
// answered by id while the events in between are kept.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/HostProcess.h"
#include "support/TestRoot.h"

namespace endtoend {

class CHostSession {
 public:
  // program: REPLON_HOST or VISTEL_HOST; home: a folder of its own.
  CHostSession(const std::string& program, const std::string& home) : m_program(program), m_home(home) {}

  bool Start(const std::vector<std::string>& args) {
    for (const char* sub : {"", "/config", "/data", "/cache", "/run"}) ::mkdir((m_home + sub).c_str(), 0700);
    // The host's pid is the shell's (exec); nothing it opens runs a program.
    std::vector<std::string> argv = {
        "-c",
        "echo $$ > \"$HOSTHOME/pid\"; exec env HOME=\"$HOSTHOME\" XDG_CONFIG_HOME=\"$HOSTHOME/config\" "
        "XDG_DATA_HOME=\"$HOSTHOME/data\" XDG_CACHE_HOME=\"$HOSTHOME/cache\" XDG_RUNTIME_DIR=\"$HOSTHOME/run\" "
        "VIGIL_CLIENT_OPENER=true \"$0\" \"$@\" 2>>\"$HOSTHOME/stderr\"",
        m_program};
    argv.insert(argv.end(), args.begin(), args.end());
    ::setenv("HOSTHOME", m_home.c_str(), 1);
    m_process = std::make_unique<clienttest::CHostProcess>("/bin/sh");
    const bool started = m_process->Start(argv);
    ::unsetenv("HOSTHOME");
    return started;
  }

  bool Send(const std::string& line) { return m_process->Send(line); }

  // The reply to request id (events before it kept), or "" after ms.
  std::string Reply(int id, int ms = 60000) {
    const std::string key = "{\"id\":" + std::to_string(id) + ",";
    for (size_t i = 0; i < m_lines.size(); ++i) {
      if (m_lines[i].rfind(key, 0) == 0) {
        std::string line = m_lines[i];
        m_lines.erase(m_lines.begin() + static_cast<long>(i));
        return line;
      }
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      const int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
      // An empty line is not a reply (ReadLine also gives "" at its time-out).
      const std::string line = m_process->ReadLine(left > 0 ? left : 1);
      if (line.empty()) continue;
      if (line.rfind(key, 0) == 0) return line;
      m_lines.push_back(line);
    }
    return std::string();
  }
  // Sends a request and waits for its reply.
  std::string Call(int id, const std::string& body, int ms = 60000) {
    if (!Send("{\"id\":" + std::to_string(id) + "," + body + "}")) return std::string();
    return Reply(id, ms);
  }
  std::string Command(int id, const std::string& word, int ms = 60000) {
    return Call(id, R"("member":"SendWebCmd","args":[")" + word + R"("])", ms);
  }

  // The first line not yet claimed holding text (kept or new; claimed by
  // this), or "" after ms.
  std::string WaitFor(const std::string& text, int ms = 60000) {
    for (size_t i = 0; i < m_lines.size(); ++i) {
      if (m_lines[i].find(text) != std::string::npos) {
        std::string line = m_lines[i];
        m_lines.erase(m_lines.begin() + static_cast<long>(i));
        return line;
      }
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      const std::string line = m_process->ReadLine(200);
      if (line.empty()) continue;
      if (line.find(text) != std::string::npos) return line;
      m_lines.push_back(line);
    }
    return std::string();
  }
  // Forgets the kept lines.
  void Forget() { m_lines.clear(); }

  std::string Stderr() const { return vigiltest::ReadFile(m_home + "/stderr"); }
  // Waits until standard error holds text.
  bool WaitStderr(const std::string& text, int ms) {
    for (int waited = 0; waited < ms; waited += 50) {
      if (Stderr().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  pid_t Pid() const { return static_cast<pid_t>(std::atoi(vigiltest::ReadFile(m_home + "/pid").c_str())); }
  bool WaitExit(int ms, int* code = nullptr) { return m_process->WaitExit(ms, code); }
  void CloseInput() { m_process->CloseInput(); }
  const std::string& Home() const { return m_home; }

 private:
  std::string m_program, m_home;
  std::unique_ptr<clienttest::CHostProcess> m_process;
  std::vector<std::string> m_lines;
};

}  // namespace endtoend
