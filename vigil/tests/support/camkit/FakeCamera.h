// CFakeCamera: an in-process, scripted HTTP camera on 127.0.0.1 for the
// camera-family tests. One request per connection (the camera closes after
// each answer, as the cameras of these families do, also when asked to keep
// the connection alive).
//
// Per path (the request target before '?') a test installs an answer:
// canned text, an answer computed from the request and the camera's
// key/value store, or a streamed handler that writes to the connection
// itself (server push). Optional Basic authentication gives 401 to requests
// without the right credentials. Every request is logged (method, target,
// headers, body, connection id, arrival time).
//
// With a tunnel relay set, a request that opens RTSP over HTTP (its Accept or
// Content-Type is "application/x-rtsp-tunnelled", on any path) is logged
// without its body and then relayed byte for byte to an RTSP server on
// 127.0.0.1, as cameras serve the tunnel on their web port.
//
// Faults per path imitate broken cameras: a delay before answering, a
// trickled answer, a close in the middle of the head or the body, an
// oversized body, another status line, silence, or a refusal (the
// connection closed at once).
//
// Thread-safe: the test thread configures and reads while connection threads
// answer. Handlers run on connection threads.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/camkit/FakeNet.h"

namespace camkittest {

struct FakeRequest {
  std::string method, target, path, query, version;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string raw;  // head and body as received
  int connection = 0;
  uint64_t atMs = 0;  // NowMs() at arrival

  // The first header of that name (any case), "" when missing.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

struct FakeFault {
  int delayMs = 0;            // wait before answering
  size_t tricklePiece = 0;    // > 0: answer in pieces of this size ...
  int trickleGapMs = 0;       // ... with this gap
  int closeInHeadAt = -1;     // >= 0: close after this many bytes of the head
  int closeInBodyAt = -1;     // >= 0: close after this many bytes of the body
  size_t oversize = 0;        // filler bytes added to the body
  std::string statusLine;     // replaces the answer's status line ("HTTP/1.0 404 Not Found")
  int silenceMs = -1;         // >= 0: read the request, send nothing for this long, close
  bool refuse = false;        // close right after the request, without an answer
  int times = -1;             // requests the fault applies to (-1: all)
};

// A full answer text.
std::string HttpAnswer(int status, const std::string& reason, const std::string& body,
                       const std::string& extraHeaders = "", const std::string& version = "HTTP/1.0");

class CFakeCamera {
 public:
  // Canned or computed answers give the whole answer text.
  typedef std::function<std::string(const FakeRequest&)> AnswerFn;
  // Streamed answers write to the connection themselves and return when done.
  typedef std::function<void(const FakeRequest&, CFakeConn&)> StreamFn;

  CFakeCamera();
  virtual ~CFakeCamera();
  CFakeCamera(const CFakeCamera&) = delete;
  CFakeCamera& operator=(const CFakeCamera&) = delete;

  int Port() const { return m_server.Port(); }
  // Closes every connection and joins the threads; later connects are refused.
  void Stop() { m_server.Stop(); }

  // Requests without "Authorization: Basic <user:password>" get 401.
  void RequireBasic(const std::string& user, const std::string& password);

  // port > 0: relay tunnel connections to 127.0.0.1:port; 0: answer them as
  // any other request.
  void RelayTunnels(int port);

  void Answer(const std::string& path, const std::string& answerText);
  void Answer(const std::string& path, AnswerFn fn);
  void Stream(const std::string& path, StreamFn fn);
  void SetFault(const std::string& path, const FakeFault& fault);
  void ClearFault(const std::string& path);

  // The key/value store that computed answers read.
  void Set(const std::string& key, const std::string& value);
  void Erase(const std::string& key);
  bool Has(const std::string& key) const;
  std::string Get(const std::string& key) const;

  std::vector<FakeRequest> Log() const;
  std::vector<FakeRequest> LogOf(const std::string& path) const;
  size_t CountOf(const std::string& path) const;
  void ClearLog();
  // Waits until count requests of path were logged; false after ms.
  bool WaitCount(const std::string& path, size_t count, int ms) const;

 protected:
  // Serves a path that has no answer: 404.
  virtual std::string Unknown(const FakeRequest& request);

 private:
  void Serve(CFakeConn& conn);
  bool Authorised(const FakeRequest& request) const;
  bool TakeFault(const std::string& path, FakeFault* fault);
  void SendAnswer(CFakeConn& conn, std::string answer, const FakeFault& fault);

  mutable std::mutex m_mutex;  // guards everything below
  mutable std::condition_variable m_logged;
  std::string m_authBase64;
  int m_tunnelPort = 0;
  std::map<std::string, AnswerFn> m_answers;
  std::map<std::string, StreamFn> m_streams;
  std::map<std::string, FakeFault> m_faults;
  std::map<std::string, std::string> m_store;
  std::vector<FakeRequest> m_log;

  CFakeTcpServer m_server;  // last: its threads use the members above
};

// A camera that answers as slowly as it can without going silent: first is
// sent at once, then trickled one byte per gapMs (keep gapMs under the
// client's receive wait) until the client drops the connection. Install
// Fn() as a path's stream (it may outlive this object); HeldMs tells how
// long the client stayed. Thread-safe.
class CTrickleAnswer {
 public:
  CTrickleAnswer(std::string first, std::string trickled, int gapMs);
  CFakeCamera::StreamFn Fn() const;
  // Connections the client dropped so far.
  int Dropped() const;
  // From the request to the client's drop, of the last dropped connection.
  uint64_t HeldMs() const;
  // Waits until count connections were dropped; false after ms.
  bool WaitDropped(int count, int ms) const;

 private:
  struct State {
    std::string first, trickled;
    int gapMs = 0;
    std::mutex mutex;
    std::condition_variable changed;
    int dropped = 0;
    uint64_t heldMs = 0;
  };
  std::shared_ptr<State> m_state;
};

// Base64 of text (RFC 4648), for expected Authorization lines.
std::string Base64(const std::string& text);

}  // namespace camkittest
