// A scripted QVSP peer on loopback for the client tests: it answers the
// connections it accepts, one after another, with the replies pushed to
// it, and records every byte each connection sent until the client closed
// it. A reply may stall (head only, connection held) to time out a client.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "clientkit/net/QVSPClient.h"

namespace clienttest {

struct ScriptedReply {
  ScriptedReply(std::string b = {}, bool s = false, int hold = 0) : bytes(std::move(b)), stall(s), holdMs(hold) {}
  std::string bytes;   // sent once the request head has arrived
  bool stall = false;  // hold the connection open without closing
  int holdMs = 0;      // how long a stalled connection is held
  // Run on the peer's thread once the request head has arrived, before the
  // reply goes: a test holds the client mid-exchange by blocking in it.
  std::function<void()> beforeReply;
};

struct RecordedRequest {
  std::string bytes;          // everything the client sent
  bool closedByPeer = false;  // the client closed (not our time-out)
};

class CScriptedQvspPeer {
 public:
  CScriptedQvspPeer();
  ~CScriptedQvspPeer();
  CScriptedQvspPeer(const CScriptedQvspPeer&) = delete;
  CScriptedQvspPeer& operator=(const CScriptedQvspPeer&) = delete;

  int Port() const { return m_port; }
  std::string Url() const;  // "qvsp://127.0.0.1/"
  void Push(const std::string& reply) { Push(ScriptedReply{reply}); }
  void Push(const ScriptedReply& reply);
  // Waits (up to ms) until n connections have been recorded.
  std::vector<RecordedRequest> Wait(size_t n, int ms = 5000);

 private:
  void Run();

  int m_fd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<ScriptedReply> m_replies;
  std::vector<RecordedRequest> m_requests;
  std::thread m_thread;
};

// The reply head of a status line and header lines (each given without its
// line end), ended by the empty line.
std::string QvspReplyHead(const std::string& status, const std::vector<std::string>& lines);

// Short waits: a stalled peer fails a request in milliseconds.
inline clientkit::SQvspClientSettings FastQvspSettings() {
  clientkit::SQvspClientSettings s;
  s.controlWaitMs = 300;
  s.loginWaitMs = 300;
  s.bodyWaitMs = 300;
  s.pauseMs = 1;
  return s;
}

}  // namespace clienttest
