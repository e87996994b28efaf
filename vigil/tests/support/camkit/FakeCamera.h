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
// Further camera habits: Digest authentication (with a nonce that can be
// renewed, the old one then stale), cookies set on a path's answers and
// required on every request, login sessions (a path that hands out session
// ids as cookies, the other paths refusing requests without a live one),
// event text scheduled for long polls, and RTP datagrams sent to the port a
// request announces. A camera can listen on a fixed port of a loopback
// address of its own (OnOwnLoopback), as the families whose cameras use
// fixed ports need.
//
// Faults per path imitate broken cameras: a delay before answering, a
// trickled answer, a close in the middle of the head or the body, an
// oversized body, another status line, silence, or a refusal (the
// connection closed at once).
//
// A strict camera (Strict) answers only the requests it expects: each
// expected request is a pattern of its full text (method, path and query,
// see RequestMatches), optionally with header fields and a body pattern.
// Anything else is answered 400 (404 on a path without an answer) and kept
// as unexpected; the camera reports those through the unexpected hook when
// it is destroyed, so a test fails on a request text its camera does not
// know without asserting it.
//
// Thread-safe: the test thread configures and reads while connection threads
// answer. Handlers run on connection threads.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Mutex.h"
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

// Whether text matches pattern. In a pattern "#" stands for a number (an
// optional "-" and one or more digits), "*" for any run of characters
// without "&" ("**": any run at all), "{a|b|c}" for one of the
// alternatives (each a pattern, without braces of its own); "\\" makes the next character stand for itself, as
// everything else does.
bool RequestMatches(const std::string& pattern, const std::string& text);
// Whether text, cut at each sep, is a run of one or more pieces that each
// match one of the patterns (settings lists whose items come in any
// number).
bool EachPieceMatches(const std::string& text, char sep, const std::vector<std::string>& patterns);

struct FakeRequest;

struct FakeExpect {
  std::string request;                            // "GET /path?query" pattern
  std::vector<std::string> headers;               // "Name: value pattern", each needed
  std::string body;                               // body pattern; "" takes any body
  std::function<bool(const FakeRequest&)> check;  // when set, decides alone
};

struct FakeFault {
  int delayMs = 0;          // wait before answering
  size_t tricklePiece = 0;  // > 0: answer in pieces of this size ...
  int trickleGapMs = 0;     // ... with this gap
  int closeInHeadAt = -1;   // >= 0: close after this many bytes of the head
  int closeInBodyAt = -1;   // >= 0: close after this many bytes of the body
  size_t oversize = 0;      // filler bytes added to the body
  std::string statusLine;   // replaces the answer's status line ("HTTP/1.0 404 Not Found")
  int silenceMs = -1;       // >= 0: read the request, send nothing for this long, close
  bool refuse = false;      // close right after the request, without an answer
  int times = -1;           // requests the fault applies to (-1: all)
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
  // Listens on address:port (a fixed port); Listening tells whether it could.
  CFakeCamera(const std::string& address, int port);
  virtual ~CFakeCamera();
  CFakeCamera(const CFakeCamera&) = delete;
  CFakeCamera& operator=(const CFakeCamera&) = delete;

  int Port() const { return m_server.Port(); }
  bool Listening() const { return m_server.Port() != 0; }
  const std::string& Address() const { return m_address; }
  // Closes every connection and joins the threads; later connects are refused.
  void Stop() { m_server.Stop(); }

  // Requests without "Authorization: Basic <user:password>" get 401.
  void RequireBasic(const std::string& user, const std::string& password);
  // Requests without a right Digest answer to the current challenge get 401
  // with "WWW-Authenticate: Digest realm=..., nonce=..., qop=...,
  // opaque=..." (qop "" offers none; without opaque the challenge names none
  // and answers need not echo it). Client nonces of accepted requests are
  // kept (DigestClientNonces).
  void RequireDigest(const std::string& user, const std::string& password, const std::string& qop = "auth,auth-int",
                     bool opaque = true);
  // A new nonce: answers to the old one get 401 with stale=true.
  void RenewNonce();
  std::vector<std::string> DigestClientNonces() const;

  // Answers of path carry "Set-Cookie: <cookie>; Path=/".
  void SetCookieOn(const std::string& path, const std::string& cookie);
  // Requests whose Cookie header lacks cookie ("name=value") get 403.
  void RequireCookie(const std::string& cookie);
  // path answers "OK" and sets cookie name to a new session id ("s1",
  // "s2", ...); every other path then needs a live one (else 403).
  void IssueSessions(const std::string& path, const std::string& name);
  // Every session id handed out so far stops being live.
  void EndSessions();

  // Long-poll event text on path: each request takes the next queued
  // answer, sent delayMs after the request as a 200 answer whose text goes
  // out in pieces gapMs apart, then the connection closes. Without a queued
  // answer a request is held holdMs and answered 200 with no text.
  void QueueEventText(const std::string& path, int delayMs, std::vector<std::string> pieces, int gapMs = 0);
  void SetEventHold(const std::string& path, int holdMs);

  // path answers 200 and then sends the datagrams, gapMs apart, from its own
  // address to 127.0.0.1:<port>, the port being the number after "<key>="
  // in the request's query. A later request of path for the same port ends
  // them; one whose query has "connect=stop" sends none.
  void SendRtpToAnnouncedPort(const std::string& path, const std::string& key, std::vector<std::string> datagrams,
                              int gapMs);

  // port > 0: relay tunnel connections to 127.0.0.1:port; 0: answer them as
  // any other request.
  void RelayTunnels(int port);

  void Answer(const std::string& path, const std::string& answerText);
  void Answer(const std::string& path, AnswerFn fn);
  void Stream(const std::string& path, StreamFn fn);
  void SetFault(const std::string& path, const FakeFault& fault);
  void ClearFault(const std::string& path);

  // From now on only expected requests are served (see above).
  void Strict();
  // One more expected request: "GET /path?query" as a pattern.
  void Expect(const std::string& request, std::vector<std::string> headers = {}, const std::string& body = "");
  // One more expected request, as check decides (called with the camera's
  // lock held: it must not call the camera, a rule on a callback no
  // annotation states).
  void ExpectWhen(std::function<bool(const FakeRequest&)> check);
  // Expects the detection probes of the families the registry ships, for a
  // test that lets the registry detect a camera of a family added to it.
  void ExpectShippedProbes();
  // Requests not expected so far ("METHOD target"), in order.
  std::vector<std::string> Unexpected() const;
  // Takes the unexpected requests, for a test that sends them on purpose;
  // they are not reported then.
  std::vector<std::string> TakeUnexpected();
  // Called with each unexpected request of a camera at its destruction (set
  // by the test program, to fail the test). Returns the hook it replaces.
  static std::function<void(const std::string&)> SetUnexpectedHook(std::function<void(const std::string&)> hook);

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
  // Keeps a request of the camera's other sides (a TFTP or command port)
  // that it does not know, reported as the HTTP ones are.
  void NoteUnexpected(const std::string& request);
  // Serves a path that has no answer: 404.
  virtual std::string Unknown(const FakeRequest& request);

 private:
  void Serve(CFakeConn& conn);
  // An expected request in a strict camera, or any in a lax one.
  bool Expected(const FakeRequest& request) const REQUIRES(m_mutex);
  // The refusal for a request that lacks credentials, cookie or session;
  // empty when it may be served.
  std::string Refusal(const FakeRequest& request);
  void AddCookies(const std::string& path, std::string* answer) const;
  bool TakeFault(const std::string& path, FakeFault* fault);
  void SendAnswer(CFakeConn& conn, std::string answer, const FakeFault& fault);

  const std::string m_address;  // set at construction
  mutable CMutex m_mutex;
  mutable std::condition_variable_any m_logged;
  std::string m_authBase64 GUARDED_BY(m_mutex);
  std::string m_digestUser GUARDED_BY(m_mutex);
  std::string m_digestPassword GUARDED_BY(m_mutex);
  std::string m_digestQop GUARDED_BY(m_mutex);
  bool m_digestOpaque GUARDED_BY(m_mutex) = true;
  int m_nonceCount GUARDED_BY(m_mutex) = 0;
  std::vector<std::string> m_clientNonces GUARDED_BY(m_mutex);
  std::map<std::string, std::string> m_setCookies GUARDED_BY(m_mutex);
  std::vector<std::string> m_requiredCookies GUARDED_BY(m_mutex);
  std::string m_sessionPath GUARDED_BY(m_mutex);
  std::string m_sessionName GUARDED_BY(m_mutex);
  int m_sessions GUARDED_BY(m_mutex) = 0;
  std::vector<std::string> m_liveSessions GUARDED_BY(m_mutex);
  struct EventAnswer {
    int delayMs;
    std::vector<std::string> pieces;
    int gapMs;
  };
  std::map<std::string, std::vector<EventAnswer>> m_events GUARDED_BY(m_mutex);
  std::map<std::string, int> m_eventHold GUARDED_BY(m_mutex);
  int m_tunnelPort GUARDED_BY(m_mutex) = 0;
  std::map<std::string, uint64_t> m_rtpStreams GUARDED_BY(m_mutex);  // "path port": the latest request's number
  std::map<std::string, AnswerFn> m_answers GUARDED_BY(m_mutex);
  std::map<std::string, StreamFn> m_streams GUARDED_BY(m_mutex);
  std::map<std::string, FakeFault> m_faults GUARDED_BY(m_mutex);
  std::map<std::string, std::string> m_store GUARDED_BY(m_mutex);
  std::vector<FakeRequest> m_log GUARDED_BY(m_mutex);
  bool m_strict GUARDED_BY(m_mutex) = false;
  std::vector<FakeExpect> m_expects GUARDED_BY(m_mutex);
  std::vector<std::string> m_unexpected GUARDED_BY(m_mutex);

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
    CMutex mutex;
    std::condition_variable_any changed;
    int dropped GUARDED_BY(mutex) = 0;
    uint64_t heldMs GUARDED_BY(mutex) = 0;
  };
  std::shared_ptr<State> m_state;
};

// Base64 of text (RFC 4648), for expected Authorization lines.
std::string Base64(const std::string& text);

// An RTP packet: version 2, the marker bit, payload type, sequence number,
// time stamp and source id, then the payload.
std::string RtpPacket(int payloadType, uint16_t seq, uint32_t timestamp, uint32_t ssrc, bool marker,
                      const std::string& payload);

// Makes a T (a fake camera or server) on a loopback address of its own,
// 127.0.0.x from 2 to 254, starting at a place picked by the process id so
// parallel test programs rarely meet: make(address) builds one, ok tells
// whether it could listen. Null when no address served.
template <class T>
std::unique_ptr<T> OnOwnLoopback(const std::function<std::unique_ptr<T>(const std::string&)>& make,
                                 const std::function<bool(const T&)>& ok);
int OwnLoopbackStart();

template <class T>
std::unique_ptr<T> OnOwnLoopback(const std::function<std::unique_ptr<T>(const std::string&)>& make,
                                 const std::function<bool(const T&)>& ok) {
  const int start = OwnLoopbackStart();
  for (int i = 0; i < 253; ++i) {
    const std::string address = "127.0.0." + std::to_string(2 + (start + i) % 253);
    std::unique_ptr<T> made = make(address);
    if (made && ok(*made)) return made;
  }
  return nullptr;
}

}  // namespace camkittest
