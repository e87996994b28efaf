// A real server program run by a test in the foreground as its child, in a
// process group of its own (Apache signals its whole group when it stops),
// with standard output and error appended to a log file.
// Not thread-safe: one owner.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vigiltest {

class CServerProcess {
 public:
  CServerProcess() = default;
  ~CServerProcess() { Stop(); }
  CServerProcess(const CServerProcess&) = delete;
  CServerProcess& operator=(const CServerProcess&) = delete;

  // Starts args (args[0] looked up on PATH) and waits until 127.0.0.1:port
  // accepts; false (and stopped) when the program ends or never listens.
  bool Start(const std::vector<std::string>& args, const std::string& logPath, int port);
  // SIGTERM, then SIGKILL to the group after 5 s.
  void Stop();
  bool Running() const { return m_pid > 0; }

 private:
  pid_t m_pid = -1;
};

}  // namespace vigiltest
