// FakeIOBox: a scripted network I/O box for the tests of the box link, the
// event engine and the daemon. It listens on a loopback address (port
// chosen by the kernel) and answers the box protocol for the modules it was
// given: "$AA6" polls with the module's state, "#AA..." output commands by
// switching the module's outputs and answering ">".
//
// Faults per module address: silence, a 7-byte reply, a reply naming
// another address, closing the connection at the poll, answering output
// commands "?" and switching nothing (Refuses), switching but holding the
// ">" until SendLate() (Late). Refuse() stops
// listening (connects are refused) and Listen() starts again on the same
// port, which the box holds throughout.
//
// Thread-safe: the box runs on a thread of its own; any thread may script
// it and read what it received.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "base/Mutex.h"
#include <utility>
#include <vector>

namespace vigiltest {

class FakeIOBox {
 public:
  enum class Fault { None, Silent, Short, Foreign, Close, Refuses, Late };

  explicit FakeIOBox(const std::string& host = "127.0.0.1");
  ~FakeIOBox();
  FakeIOBox(const FakeIOBox&) = delete;
  FakeIOBox& operator=(const FakeIOBox&) = delete;

  const std::string& Host() const { return m_host; }
  int Port() const { return m_port; }

  // kind: "c24", "c26" or "c28".
  void AddModule(int address, const std::string& kind);
  void SetInputs(int address, unsigned bits);
  unsigned Outputs(int address);
  void SetFault(int address, Fault fault);
  // Answers polls of the module with exactly this text (empty: from state).
  void SetReply(int address, const std::string& reply);

  void Refuse();
  bool Listen();
  // Resets every accepted connection (the box restarting).
  void DropConnections();
  // Sends the answers held by Late; back once they are sent.
  void SendLate();

  // Every command received, in order, without its CR.
  std::vector<std::string> Received();
  // The output commands ("#...") alone.
  std::vector<std::string> OutputCommands();
  // Polls received for the module.
  int Polls(int address);
  int Accepted();

  // Waits up to ms for cond (checked after every command and connection).
  bool WaitFor(const std::function<bool()>& cond, int ms = 5000);

 private:
  struct Module {
    std::string kind;
    unsigned inputs = 0;
    unsigned outputs = 0;
    Fault fault = Fault::None;
    std::string reply;
    int polls = 0;
  };
  void Run();
  // The answer to one command; close set when the connection must close,
  // held when it waits for SendLate.
  std::string Answer(const std::string& command, bool& close, bool& silent, bool& held) REQUIRES(m_mu);

  std::string m_host;
  int m_port = 0;
  int m_listenFd GUARDED_BY(m_mu) = -1;
  int m_holdFd GUARDED_BY(m_mu) = -1;  // the port while refusing
  int m_wake[2] = {-1, -1};
  CMutex m_mu;
  std::condition_variable_any m_cv;
  std::map<int, Module> m_modules GUARDED_BY(m_mu);
  std::vector<std::string> m_received GUARDED_BY(m_mu);
  int m_accepted GUARDED_BY(m_mu) = 0;
  bool m_stop GUARDED_BY(m_mu) = false;
  bool m_drop GUARDED_BY(m_mu) = false;
  bool m_sendLate GUARDED_BY(m_mu) = false;
  std::vector<std::pair<int, std::string>> m_late GUARDED_BY(m_mu);  // connection, answer
  std::thread m_thread;
};

}  // namespace vigiltest
