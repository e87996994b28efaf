/*
 * Plays an HTTP camera for client tests. Each call of Serve takes one request, logs it, judges it
 * against the expected patterns, puts it through a fault and the login checks, and then answers
 * with the text or stream set for its path. Tests set up and read the camera while connections are
 * being served, so the settings, logs and counters they share are kept under m_mutex. Answer and
 * stream handlers are copied out under that lock and run without it, so they may take it
 * themselves.
 */
#include "support/camkit/FakeCamera.h"

#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>

#include "base/HttpText.h"

namespace camkittest {

// Takes three bytes at a time as one 24-bit number and writes it as four 6-bit letters: "a:b"
// gives the indexes 24, 19, 41, 34, so "YTpi". Empty text gives "".
std::string Base64(const std::string& text) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < text.size(); i += 3) {
    // The casts to unsigned char keep a byte above 127 from being sign-extended into the bits of
    // its neighbours.
    unsigned v = (static_cast<unsigned char>(text[i]) << 16) | (static_cast<unsigned char>(text[i + 1]) << 8) |
                 static_cast<unsigned char>(text[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  // One or two bytes are left over. The missing ones count as zero bits and '=' fills the group up
  // to four: "a" gives "YQ==", "ab" gives "YWI=".
  if (i < text.size()) {
    unsigned v = static_cast<unsigned char>(text[i]) << 16;
    if (i + 1 < text.size()) v |= static_cast<unsigned char>(text[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < text.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Names compare without regard to case and the first match wins. A missing header and an empty one
// both give "", so HasHeader is needed to tell them apart.
std::string FakeRequest::Header(const std::string& name) const {
  for (const auto& h : headers) {
    if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return h.second;
  }
  return "";
}

bool FakeRequest::HasHeader(const std::string& name) const {
  for (const auto& h : headers) {
    if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return true;
  }
  return false;
}

// Each line in extraHeaders must bring its own CR LF, since the blank line that ends the head
// follows it directly. No Content-Length is written unless extraHeaders has one, so by default the
// body ends where the connection does.
std::string HttpAnswer(int status, const std::string& reason, const std::string& body, const std::string& extraHeaders,
                       const std::string& version) {
  return version + " " + std::to_string(status) + " " + reason + "\r\nContent-Type: text/plain\r\n" + extraHeaders +
         "\r\n" + body;
}

CFakeCamera::CFakeCamera() : m_address("127.0.0.1"), m_server([this](CFakeConn& conn) { Serve(conn); }) {}

CFakeCamera::CFakeCamera(const std::string& address, int port)
    : m_address(address), m_server([this](CFakeConn& conn) { Serve(conn); }, address.c_str(), port) {}

namespace {

// Function statics, so that a hook set during static initialisation stays.
CMutex& HookMutex() {
  static CMutex mutex;  // guards Hook()
  return mutex;
}
std::function<void(const std::string&)>& Hook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

// Matches p from pi against t from ti by backtracking: a wildcard tries each length it could take
// and calls itself for the rest of the pattern. The whole of t must be used up, so a pattern that
// fits only the start of the text fails.
bool MatchAt(const std::string& p, size_t pi, const std::string& t, size_t ti) {
  while (pi < p.size()) {
    const char c = p[pi];
    // '#' stands for a whole number of at least one digit with an optional minus. Giving digits
    // back lets "#5" match "125": 125 leaves nothing for the 5, but 12 does.
    if (c == '#') {
      size_t end = ti < t.size() && t[ti] == '-' ? ti + 1 : ti;
      const size_t digits = end;
      while (end < t.size() && isdigit(static_cast<unsigned char>(t[end]))) ++end;
      if (end == digits) return false;
      // Digits are taken greedily, then given back one at a time.
      for (size_t e = end; e > digits; --e) {
        if (MatchAt(p, pi + 1, t, e)) return true;
      }
      return false;
    }
    // '*' takes any run, even an empty one, that does not cross '&', so it stays within one query
    // parameter; '**' crosses '&' as well. Shorter runs are tried first.
    if (c == '*') {
      const bool any = pi + 1 < p.size() && p[pi + 1] == '*';
      const size_t next = pi + (any ? 2 : 1);
      for (size_t e = ti;; ++e) {
        if (MatchAt(p, next, t, e)) return true;
        // The end of the text is tried as a stopping place before giving up, so a trailing '*'
        // also matches nothing.
        if (e >= t.size() || (!any && t[e] == '&')) return false;
      }
    }
    // '{a|b}' matches either alternative. The group ends at the first '}', so groups do not nest,
    // and one that is never closed matches nothing.
    if (c == '{') {
      const size_t close = p.find('}', pi);
      if (close == std::string::npos) return false;
      size_t at = pi + 1;
      while (at <= close) {
        size_t bar = p.find('|', at);
        if (bar == std::string::npos || bar > close) bar = close;
        // Each alternative is a pattern of its own, followed by the rest.
        if (MatchAt(p.substr(at, bar - at) + p.substr(close + 1), 0, t, ti)) return true;
        at = bar + 1;
      }
      return false;
    }
    // A backslash makes the next character literal, so "\*" matches a real star. As the last
    // character of the pattern it stands for itself.
    if (c == '\\' && pi + 1 < p.size()) ++pi;
    if (ti >= t.size() || t[ti] != p[pi]) return false;
    ++pi;
    ++ti;
  }
  return ti == t.size();
}

}  // namespace

// Declared here because Expected uses it before its definition further down.
bool IsTunnel(const FakeRequest& r);

bool RequestMatches(const std::string& pattern, const std::string& text) { return MatchAt(pattern, 0, text, 0); }

// Splits text at sep and wants each piece to fit at least one pattern, in whatever order the
// pieces come. Empty pieces count too: "a=1&" ends in an empty piece, which fails unless a pattern
// accepts "". Empty text gives false.
bool EachPieceMatches(const std::string& text, char sep, const std::vector<std::string>& patterns) {
  if (text.empty()) return false;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(sep, at);
    if (end == std::string::npos) end = text.size();
    const std::string piece = text.substr(at, end - at);
    bool any = false;
    for (const std::string& p : patterns) any = any || RequestMatches(p, piece);
    if (!any) return false;
    at = end + 1;
  }
  return true;
}

// Swaps the hook in and returns the previous one, so that a caller can put it back later. The hook
// is shared by all cameras of the process.
std::function<void(const std::string&)> CFakeCamera::SetUnexpectedHook(std::function<void(const std::string&)> hook) {
  std::lock_guard<CMutex> lock(HookMutex());
  std::swap(Hook(), hook);
  return hook;
}

CFakeCamera::~CFakeCamera() {
  // The server stops first, so that no connection still adds to m_unexpected or uses the other
  // members while they are read and destroyed.
  m_server.Stop();
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<CMutex> lock(HookMutex());
    // The hook is copied and then called without the lock, so it may itself call
    // SetUnexpectedHook.
    hook = Hook();
  }
  if (!hook) return;
  for (const std::string& request : Unexpected()) hook(request);
}

void CFakeCamera::Strict() {
  CMutexLock lock(m_mutex);
  m_strict = true;
}

// request is a pattern for the method and the full target, such as "GET /a.cgi?x=#". An empty body
// pattern accepts any body. Expectations only take effect after Strict, and are not used up by a
// match.
void CFakeCamera::Expect(const std::string& request, std::vector<std::string> headers, const std::string& body) {
  CMutexLock lock(m_mutex);
  m_expects.push_back(FakeExpect{request, std::move(headers), body, nullptr});
}

// check runs from Expected with m_mutex held, so it must not call methods of the camera that take
// that lock.
void CFakeCamera::ExpectWhen(std::function<bool(const FakeRequest&)> check) {
  CMutexLock lock(m_mutex);
  m_expects.push_back(FakeExpect{"", {}, "", std::move(check)});
}

void CFakeCamera::ExpectShippedProbes() {
  for (const char* probe : {"GET /cgi-bin/sysinfo.cgi", "GET /isystem.cgi", "GET /common/info.cgi",
                            "GET /getDeviceInfo.asp", "GET /system.cgi", "GET /GetCameraMode.cgi"}) {
    Expect(probe);
  }
}

std::vector<std::string> CFakeCamera::Unexpected() const {
  CMutexLock lock(m_mutex);
  return m_unexpected;
}

// Adds an entry by hand, which the destructor reports like the ones Serve finds, whether or not
// the camera is strict.
void CFakeCamera::NoteUnexpected(const std::string& request) {
  CMutexLock lock(m_mutex);
  m_unexpected.push_back(request);
}

// Empties the list while reading it, so the destructor does not hand these requests to the hook
// again.
std::vector<std::string> CFakeCamera::TakeUnexpected() {
  CMutexLock lock(m_mutex);
  std::vector<std::string> out;
  out.swap(m_unexpected);
  return out;
}

// The caller holds m_mutex, since this reads m_strict and m_expects. One expectation that fits is
// enough, whatever the order they were added in.
bool CFakeCamera::Expected(const FakeRequest& request) const {
  // The RTSP client's tunnel (its own texts, whatever the family) is not
  // the camera's to judge.
  if (!m_strict || IsTunnel(request)) return true;
  const std::string line = request.method + " " + request.target;
  for (const FakeExpect& e : m_expects) {
    if (e.check) {
      if (e.check(request)) return true;
      continue;
    }
    if (!RequestMatches(e.request, line)) continue;
    // Each listed header must be present and its value must fit the pattern after the colon. Only
    // the first header of that name is looked at, and headers that are not listed do not matter.
    bool headers = true;
    for (const std::string& h : e.headers) {
      const size_t colon = h.find(':');
      const std::string name = h.substr(0, colon);
      const std::string value = colon == std::string::npos ? "" : h.substr(h.find_first_not_of(' ', colon + 1));
      headers = headers && request.HasHeader(name) && RequestMatches(value, request.Header(name));
    }
    if (headers && (e.body.empty() || RequestMatches(e.body, request.body))) return true;
  }
  return false;
}

void CFakeCamera::RequireBasic(const std::string& user, const std::string& password) {
  CMutexLock lock(m_mutex);
  m_authBase64 = Base64(user + ":" + password);
}

// Starts over at the first nonce. An empty qop leaves it out of the challenge, and opaque decides
// whether one is sent and must come back.
void CFakeCamera::RequireDigest(const std::string& user, const std::string& password, const std::string& qop,
                                bool opaque) {
  CMutexLock lock(m_mutex);
  m_digestUser = user;
  m_digestPassword = password;
  m_digestQop = qop;
  m_digestOpaque = opaque;
  m_nonceCount = 1;
}

// Answers computed for the former nonce are then refused with stale=true, which tells a client to
// retry with the new nonce rather than ask for another password.
void CFakeCamera::RenewNonce() {
  CMutexLock lock(m_mutex);
  ++m_nonceCount;
}

std::vector<std::string> CFakeCamera::DigestClientNonces() const {
  CMutexLock lock(m_mutex);
  return m_clientNonces;
}

void CFakeCamera::SetCookieOn(const std::string& path, const std::string& cookie) {
  CMutexLock lock(m_mutex);
  m_setCookies[path] = cookie;
}

void CFakeCamera::RequireCookie(const std::string& cookie) {
  CMutexLock lock(m_mutex);
  m_requiredCookies.push_back(cookie);
}

// A request to path logs in and gets a new session cookie; requests to other paths then need a
// live one. Several sessions can be live at once.
void CFakeCamera::IssueSessions(const std::string& path, const std::string& name) {
  {
    CMutexLock lock(m_mutex);
    m_sessionPath = path;
    m_sessionName = name;
  }
  // Answer takes m_mutex itself, so the block above has to release it first.
  Answer(path, [this](const FakeRequest&) {
    CMutexLock lock(m_mutex);
    const std::string id = "s" + std::to_string(++m_sessions);
    m_liveSessions.push_back(id);
    return HttpAnswer(200, "OK", "OK\r\n", "Set-Cookie: " + m_sessionName + "=" + id + "; Path=/\r\n");
  });
}

// Only the live list is cleared. The counter runs on, so an old cookie never becomes valid again:
// after "s1" the next login gets "s2".
void CFakeCamera::EndSessions() {
  CMutexLock lock(m_mutex);
  m_liveSessions.clear();
}

// Each request to path uses up one queued answer, oldest first. The stream handler is installed
// with the first one only; later calls just add to the queue it reads.
void CFakeCamera::QueueEventText(const std::string& path, int delayMs, std::vector<std::string> pieces, int gapMs) {
  bool install = false;
  {
    CMutexLock lock(m_mutex);
    install = m_events.count(path) == 0;
    m_events[path].push_back(EventAnswer{delayMs, std::move(pieces), gapMs});
  }
  if (!install) return;
  Stream(path, [this, path](const FakeRequest&, CFakeConn& conn) {
    EventAnswer next{0, {}, 0};
    bool queued = false;
    // With nothing queued the request is held this many milliseconds, unless SetEventHold gave
    // another time, and then gets a head with an empty body, like a long poll without events.
    int hold = 200;
    {
      CMutexLock lock(m_mutex);
      auto& queue = m_events[path];
      if (!queue.empty()) {
        next = queue.front();
        queue.erase(queue.begin());
        queued = true;
      }
      auto h = m_eventHold.find(path);
      if (h != m_eventHold.end()) hold = h->second;
    }
    if (!conn.Pause(queued ? next.delayMs : hold)) return;
    if (!conn.Send("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n")) return;
    for (size_t i = 0; i < next.pieces.size(); ++i) {
      if (i > 0 && !conn.Pause(next.gapMs)) return;
      if (!conn.Send(next.pieces[i])) return;
    }
  });
}

void CFakeCamera::SetEventHold(const std::string& path, int holdMs) {
  CMutexLock lock(m_mutex);
  m_eventHold[path] = holdMs;
}

// Answers the request, then sends the datagrams to the port that the query names under key. A port
// that is missing or outside 1 to 65535 gets the answer alone.
void CFakeCamera::SendRtpToAnnouncedPort(const std::string& path, const std::string& key,
                                         std::vector<std::string> datagrams, int gapMs) {
  const std::string address = m_address;
  Stream(path, [this, address, path, key, datagrams, gapMs](const FakeRequest& r, CFakeConn& conn) {
    const std::string tag = key + "=";
    // The added '&' makes the key match only at the start of a parameter. It also shifts positions
    // by one, which cancels out: in "a=1&port=5000" the match is at 4, and 4 plus the 5 of "port="
    // is 9, where 5000 starts in the query itself.
    size_t at = ("&" + r.query).find("&" + tag);
    const int port = at == std::string::npos ? 0 : atoi(r.query.c_str() + at + tag.size());
    if (!conn.Send(HttpAnswer(200, "OK", "OK\r\n")) || port <= 0 || port > 65535) return;
    conn.ShutdownSend();
    // A later request for the port ends these datagrams: they must not reach
    // whoever binds the port after its receiver stopped.
    const std::string stream = path + " " + std::to_string(port);
    uint64_t mine = 0;
    {
      CMutexLock lock(m_mutex);
      // Each request for the same path and port takes a higher number, and an earlier stream ends
      // once its own is no longer the latest. A "connect=stop" request is numbered before it
      // returns, which is how it stops the stream.
      mine = ++m_rtpStreams[stream];
    }
    if (("&" + r.query).find("&connect=stop") != std::string::npos) return;
    auto current = [this, &stream, mine] {
      CMutexLock lock(m_mutex);
      return m_rtpStreams[stream] == mine;
    };
    CFakeUdp udp(address.c_str());
    for (const std::string& d : datagrams) {
      if (!current() || !udp.SendTo("127.0.0.1", port, d) || !conn.Pause(gapMs)) return;
    }
  });
}

// Port 0 turns relaying off; tunnel requests are then handled like other requests.
void CFakeCamera::RelayTunnels(int port) {
  CMutexLock lock(m_mutex);
  m_tunnelPort = port;
}

void CFakeCamera::Answer(const std::string& path, const std::string& answerText) {
  Answer(path, [answerText](const FakeRequest&) { return answerText; });
}

void CFakeCamera::Answer(const std::string& path, AnswerFn fn) {
  CMutexLock lock(m_mutex);
  m_answers[path] = std::move(fn);
}

void CFakeCamera::Stream(const std::string& path, StreamFn fn) {
  CMutexLock lock(m_mutex);
  m_streams[path] = std::move(fn);
}

// Replaces a fault already set for the path, along with what was left of its count.
void CFakeCamera::SetFault(const std::string& path, const FakeFault& fault) {
  CMutexLock lock(m_mutex);
  m_faults[path] = fault;
}

void CFakeCamera::ClearFault(const std::string& path) {
  CMutexLock lock(m_mutex);
  m_faults.erase(path);
}

void CFakeCamera::Set(const std::string& key, const std::string& value) {
  CMutexLock lock(m_mutex);
  m_store[key] = value;
}

void CFakeCamera::Erase(const std::string& key) {
  CMutexLock lock(m_mutex);
  m_store.erase(key);
}

bool CFakeCamera::Has(const std::string& key) const {
  CMutexLock lock(m_mutex);
  return m_store.count(key) != 0;
}

std::string CFakeCamera::Get(const std::string& key) const {
  CMutexLock lock(m_mutex);
  auto it = m_store.find(key);
  return it == m_store.end() ? "" : it->second;
}

std::vector<FakeRequest> CFakeCamera::Log() const {
  CMutexLock lock(m_mutex);
  return m_log;
}

std::vector<FakeRequest> CFakeCamera::LogOf(const std::string& path) const {
  CMutexLock lock(m_mutex);
  std::vector<FakeRequest> out;
  for (const auto& r : m_log) {
    if (r.path == path) out.push_back(r);
  }
  return out;
}

size_t CFakeCamera::CountOf(const std::string& path) const { return LogOf(path).size(); }

void CFakeCamera::ClearLog() {
  CMutexLock lock(m_mutex);
  m_log.clear();
}

// Requests already in the log count too, so call ClearLog first to wait for new ones. The
// condition is checked with m_mutex held. Gives false when the time runs out.
bool CFakeCamera::WaitCount(const std::string& path, size_t count, int ms) const {
  CMutexLock lock(m_mutex);
  auto enough = [&]() REQUIRES(m_mutex) {
    size_t n = 0;
    for (const auto& r : m_log) n += r.path == path ? 1 : 0;
    return n >= count;
  };
  return m_logged.wait_for(m_mutex, std::chrono::milliseconds(ms), enough);
}

std::string CFakeCamera::Unknown(const FakeRequest&) { return HttpAnswer(404, "Not Found", "not found\n"); }

namespace {

// The value of name in a Digest Authorization line (quoted or not).
std::string DigestParam(const std::string& line, const std::string& name) {
  size_t at = 0;
  while ((at = line.find(name + "=", at)) != std::string::npos) {
    // Only a name at the start or after a blank or comma counts, so looking for "nonce" does not
    // stop inside "cnonce".
    if (at == 0 || line[at - 1] == ' ' || line[at - 1] == ',') break;
    ++at;
  }
  if (at == std::string::npos) return "";
  at += name.size() + 1;
  if (at < line.size() && line[at] == '"') {
    const size_t end = line.find('"', at + 1);
    return end == std::string::npos ? "" : line.substr(at + 1, end - at - 1);
  }
  const size_t end = line.find_first_of(", ", at);
  return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The added separators make whole pairs compare: "SID=1" is not found in "SID=12" or "XSID=1".
bool HasCookie(const FakeRequest& r, const std::string& cookie) {
  const std::string header = "; " + r.Header("Cookie") + ";";
  return header.find("; " + cookie + ";") != std::string::npos;
}

}  // namespace

// Returns the complete refusal, or "" when the request may pass. The checks add up: a camera set
// to need a cookie as well as a password wants both.
std::string CFakeCamera::Refusal(const FakeRequest& request) {
  CMutexLock lock(m_mutex);
  if (!m_authBase64.empty() && request.Header("Authorization") != "Basic " + m_authBase64) {
    return HttpAnswer(401, "Unauthorized", "unauthorized\n", "WWW-Authenticate: Basic realm=\"cam\"\r\n");
  }
  if (!m_digestUser.empty()) {
    // The first nonce is "n1x7", and "n2x7" after one RenewNonce.
    const std::string nonce = "n" + std::to_string(m_nonceCount) + "x7";
    const std::string line = request.Header("Authorization");
    bool ok = false;
    bool stale = false;
    if (line.rfind("Digest ", 0) == 0) {
      const std::string qop = DigestParam(line, "qop");
      const std::string ha1 = HttpMd5Hex(m_digestUser + ":cam:" + m_digestPassword).c_str();
      const std::string ha2 = HttpMd5Hex(request.method + ":" + request.target).c_str();
      const std::string given = DigestParam(line, "nonce");
      // The hash is checked with the nonce the client sent, not the current one, so that a correct
      // password on an old nonce can be told from a wrong password.
      const std::string expected = qop.empty() ? HttpMd5Hex(ha1 + ":" + given + ":" + ha2).c_str()
                                               : HttpMd5Hex(ha1 + ":" + given + ":" + DigestParam(line, "nc") + ":" +
                                                            DigestParam(line, "cnonce") + ":" + qop + ":" + ha2)
                                                     .c_str();
      const bool right = DigestParam(line, "username") == m_digestUser && DigestParam(line, "uri") == request.target &&
                         DigestParam(line, "response") == expected &&
                         (!m_digestOpaque || DigestParam(line, "opaque") == "op4");
      ok = right && given == nonce;
      stale = right && given != nonce;
      // Client nonces are kept only from accepted requests with a qop, as only those hash one.
      if (ok && !qop.empty()) m_clientNonces.push_back(DigestParam(line, "cnonce"));
    }
    if (!ok) {
      std::string challenge = "WWW-Authenticate: Digest realm=\"cam\", nonce=\"" + nonce + "\"";
      if (!m_digestQop.empty()) challenge += ", qop=\"" + m_digestQop + "\"";
      if (m_digestOpaque) challenge += ", opaque=\"op4\"";
      if (stale) challenge += ", stale=true";
      return HttpAnswer(401, "Unauthorized", "unauthorized\n", challenge + "\r\n");
    }
  }
  for (const std::string& cookie : m_requiredCookies) {
    if (!HasCookie(request, cookie)) return HttpAnswer(403, "Forbidden", "no cookie\n");
  }
  // The login path needs no session, or nobody could get one; the password and cookie checks above
  // still apply to it.
  if (!m_sessionName.empty() && request.path != m_sessionPath) {
    bool live = false;
    for (const std::string& id : m_liveSessions) live = live || HasCookie(request, m_sessionName + "=" + id);
    if (!live) return HttpAnswer(403, "Forbidden", "no session\n");
  }
  return "";
}

// Inserts the header right after the status line. An answer without a CR LF has no head to put it
// in and stays as it is.
void CFakeCamera::AddCookies(const std::string& path, std::string* answer) const {
  CMutexLock lock(m_mutex);
  auto it = m_setCookies.find(path);
  const size_t lineEnd = answer->find("\r\n");
  if (it == m_setCookies.end() || lineEnd == std::string::npos) return;
  answer->insert(lineEnd + 2, "Set-Cookie: " + it->second + "; Path=/\r\n");
}

bool CFakeCamera::TakeFault(const std::string& path, FakeFault* fault) {
  CMutexLock lock(m_mutex);
  auto it = m_faults.find(path);
  if (it == m_faults.end()) return false;
  *fault = it->second;
  // A positive count is used up by one per request, so with times 2 the second request takes the
  // last fault. A count of 0 keeps the fault until ClearFault.
  if (it->second.times > 0 && --it->second.times == 0) m_faults.erase(it);
  return true;
}

namespace {

// Splits "GET /a.cgi?x=1 HTTP/1.0" into method, target and version, and the target into path
// "/a.cgi" and query "x=1". Lines may end in LF alone, and header lines without a colon are
// skipped. False when the request line has fewer than two blanks.
bool ParseRequest(const std::string& head, FakeRequest* r) {
  size_t lineEnd = head.find('\n');
  std::string line = head.substr(0, lineEnd);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  size_t a = line.find(' ');
  size_t b = line.find(' ', a == std::string::npos ? a : a + 1);
  if (a == std::string::npos || b == std::string::npos) return false;
  r->method = line.substr(0, a);
  r->target = line.substr(a + 1, b - a - 1);
  r->version = line.substr(b + 1);
  size_t q = r->target.find('?');
  r->path = r->target.substr(0, q);
  r->query = q == std::string::npos ? "" : r->target.substr(q + 1);
  size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 1;
  while (at < head.size()) {
    size_t end = head.find('\n', at);
    if (end == std::string::npos) end = head.size();
    std::string h = head.substr(at, end - at);
    if (!h.empty() && h.back() == '\r') h.pop_back();
    at = end + 1;
    size_t colon = h.find(':');
    if (h.empty() || colon == std::string::npos) continue;
    size_t v = colon + 1;
    while (v < h.size() && h[v] == ' ') ++v;
    r->headers.emplace_back(h.substr(0, colon), h.substr(v));
  }
  return true;
}

}  // namespace

bool IsTunnel(const FakeRequest& r) {
  const char* kTunnelled = "application/x-rtsp-tunnelled";
  return r.Header("Accept").find(kTunnelled) != std::string::npos ||
         r.Header("Content-Type").find(kTunnelled) != std::string::npos;
}

// Applies the fault's changes in a fixed order: status line, extra bytes, cuts, then pacing. A cut
// therefore also limits the extra bytes, and headEnd is found again after the new status line has
// moved it.
void CFakeCamera::SendAnswer(CFakeConn& conn, std::string answer, const FakeFault& fault) {
  size_t headEnd = answer.find("\r\n\r\n");
  headEnd = headEnd == std::string::npos ? answer.size() : headEnd + 4;
  if (!fault.statusLine.empty()) {
    size_t lineEnd = answer.find("\r\n");
    answer = fault.statusLine + answer.substr(lineEnd == std::string::npos ? answer.size() : lineEnd);
    headEnd = answer.find("\r\n\r\n");
    headEnd = headEnd == std::string::npos ? answer.size() : headEnd + 4;
  }
  if (fault.oversize > 0) answer.append(fault.oversize, 'x');
  if (fault.closeInHeadAt >= 0) answer = answer.substr(0, static_cast<size_t>(fault.closeInHeadAt));
  // Counts from the end of the head: 5 sends the whole head and five bytes of the body.
  if (fault.closeInBodyAt >= 0) answer = answer.substr(0, headEnd + static_cast<size_t>(fault.closeInBodyAt));
  if (fault.tricklePiece > 0) {
    conn.Trickle(answer, fault.tricklePiece, fault.trickleGapMs);
  } else {
    conn.Send(answer);
  }
}

void CFakeCamera::Serve(CFakeConn& conn) {
  FakeFault fault;
  std::string head;
  if (!conn.RecvHead(&head, 10000)) return;
  FakeRequest request;
  request.connection = conn.Id();
  request.atMs = NowMs();
  if (!ParseRequest(head, &request)) return;
  int tunnelPort = 0;
  {
    CMutexLock lock(m_mutex);
    tunnelPort = m_tunnelPort;
  }
  // Tunnel requests are logged, but skip the expectations, faults and login checks below.
  if (tunnelPort > 0 && IsTunnel(request)) {
    // The POST side's body is the never-ending stream of requests: the
    // server reads it, not us.
    request.raw = head;
    {
      CMutexLock lock(m_mutex);
      m_log.push_back(request);
      m_logged.notify_all();
    }
    conn.Relay(tunnelPort, head);
    return;
  }
  long length = atol(request.Header("Content-Length").c_str());
  // A body that stays short is not an error here; the request is logged with whatever came.
  if (length > 0) conn.RecvExact(&request.body, static_cast<size_t>(length), 5000);
  request.raw = head + request.body;
  // The POST body of some cameras' clients carries a CR LF it does not count.
  if (request.method == "POST") {
    std::string tail;
    // Waits briefly for bytes beyond the counted body. They go into raw only, so body patterns do
    // not see them.
    conn.RecvSome(&tail, 64, 20);
    request.raw += tail;
  }
  AnswerFn answer;
  StreamFn stream;
  bool expected = true;
  {
    CMutexLock lock(m_mutex);
    // Logged before the outcome is decided, so a request that is refused, unexpected or met by a
    // fault still counts for WaitCount and CountOf.
    m_log.push_back(request);
    m_logged.notify_all();
    auto a = m_answers.find(request.path);
    if (a != m_answers.end()) answer = a->second;
    auto s = m_streams.find(request.path);
    if (s != m_streams.end()) stream = s->second;
    expected = Expected(request);
    if (!expected) m_unexpected.push_back(request.method + " " + request.target);
  }
  if (!expected) {
    // A path the camera knows gets 400, another one the usual answer for unknown paths. As this
    // comes before TakeFault, an unexpected request does not use up a fault.
    conn.Send(answer || stream ? HttpAnswer(400, "Bad Request", "unexpected request\n") : Unknown(request));
    return;
  }
  bool faulty = TakeFault(request.path, &fault);
  if (faulty && fault.refuse) return;
  if (faulty && fault.silenceMs >= 0) {
    conn.Pause(fault.silenceMs);
    return;
  }
  if (faulty && fault.delayMs > 0 && !conn.Pause(fault.delayMs)) return;
  const std::string refusal = Refusal(request);
  if (!refusal.empty()) {
    // The fault shapes the refusal as well, so a 401 can also be cut short or trickled.
    SendAnswer(conn, refusal, fault);
    return;
  }
  // A stream wins over an answer set for the same path. It writes to the connection itself, so
  // neither SetCookieOn nor the fault's changes to the text apply to it.
  if (stream) {
    stream(request, conn);
    return;
  }
  std::string text = answer ? answer(request) : Unknown(request);
  AddCookies(request.path, &text);
  SendAnswer(conn, text, fault);
}

// Builds the fixed 12-byte RTP header, with numbers in network byte order, and puts the payload
// behind it. The 0x80 says version 2 with no padding, extension or contributing sources.
std::string RtpPacket(int payloadType, uint16_t seq, uint32_t timestamp, uint32_t ssrc, bool marker,
                      const std::string& payload) {
  std::string p(12, '\0');
  p[0] = static_cast<char>(0x80);
  // The marker is the top bit above the 7-bit payload type: type 96 with the marker set gives
  // 0xE0.
  p[1] = static_cast<char>((marker ? 0x80 : 0) | (payloadType & 0x7F));
  p[2] = static_cast<char>(seq >> 8);
  p[3] = static_cast<char>(seq);
  for (int i = 0; i < 4; ++i) {
    p[4 + i] = static_cast<char>(timestamp >> (24 - 8 * i));
    p[8 + i] = static_cast<char>(ssrc >> (24 - 8 * i));
  }
  return p + payload;
}

// A number from 0 to 252 that stays the same for the whole process. Test programs running side by
// side usually differ, but process ids 100 and 353 both give 100.
int OwnLoopbackStart() { return static_cast<int>(getpid() % 253); }

CTrickleAnswer::CTrickleAnswer(std::string first, std::string trickled, int gapMs)
    : m_state(std::make_shared<State>()) {
  m_state->first = std::move(first);
  m_state->trickled = std::move(trickled);
  m_state->gapMs = gapMs;
}

CFakeCamera::StreamFn CTrickleAnswer::Fn() const {
  // The handler holds its own share of the state, so it can go on counting after the
  // CTrickleAnswer is gone.
  std::shared_ptr<State> state = m_state;
  return [state](const FakeRequest&, CFakeConn& conn) {
    const uint64_t start = NowMs();
    if (conn.Send(state->first) && conn.Trickle(state->trickled, 1, state->gapMs)) return;  // sat out
    // Sending also ends when the server is stopping; that is not the client hanging up, so it is
    // not counted.
    if (conn.Stopped()) return;
    CMutexLock lock(state->mutex);
    ++state->dropped;
    state->heldMs = NowMs() - start;
    state->changed.notify_all();
  };
}

int CTrickleAnswer::Dropped() const {
  CMutexLock lock(m_state->mutex);
  return m_state->dropped;
}

// The time from the start of the answer to the drop, for the latest drop only; 0 does not show
// whether one happened, Dropped does.
uint64_t CTrickleAnswer::HeldMs() const {
  CMutexLock lock(m_state->mutex);
  return m_state->heldMs;
}

// Drops from before the call count too. False when fewer than count came within ms.
bool CTrickleAnswer::WaitDropped(int count, int ms) const {
  CMutexLock lock(m_state->mutex);
  return m_state->changed.wait_for(m_state->mutex, std::chrono::milliseconds(ms),
                                   [&]() REQUIRES(m_state->mutex) { return m_state->dropped >= count; });
}

}  // namespace camkittest
