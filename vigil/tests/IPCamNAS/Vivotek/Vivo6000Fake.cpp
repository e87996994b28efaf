/*
 * Plays the camera's side of the tunnelled dialogue, and builds the packets and frames the tests
 * stream through it. Serve sorts each connection by its head into the downward, upward or media
 * channel, or answers it as a plain page. Requests come in on the upward channel, but their
 * replies are queued and leave on the downward one; media waits until START_STREAM has been
 * answered. The connections share their state under m_mutex, and m_changed wakes the senders. A
 * head or request that is not worded as expected is recorded, and it fails the test on destruction
 * unless the test has taken it.
 */
#include "IPCamNAS/Vivotek/Vivo6000Fake.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "base/Base64Utils.h"
#include "support/camkit/FakeCamera.h"

using camkittest::CFakeConn;
using camkittest::NowMs;

namespace vivotest {

namespace {

// High byte first. Bits above the lowest 16 are dropped without notice, so the caller has to keep
// lengths below 65536.
void Put16(std::string* s, size_t v) {
  s->push_back(static_cast<char>((v >> 8) & 0xFF));
  s->push_back(static_cast<char>(v & 0xFF));
}

void Put32(std::string* s, size_t v) {
  Put16(s, v >> 16);
  Put16(s, v & 0xFFFF);
}

// Reads the number after the first place the key occurs: "CSeq: " in "CSeq: 3" gives 3. A missing
// key gives -1, and a key with no digits after it gives 0.
int NumberAfter(const std::string& text, const std::string& key) {
  size_t at = text.find(key);
  return at == std::string::npos ? -1 : atoi(text.c_str() + at + key.size());
}

// Looks for the key right after a line break, so it matches at the start of a line and not in the
// first line or inside a value. If no line break follows, the value runs to the end of the text.
std::string LineValue(const std::string& text, const std::string& key) {
  const size_t at = text.find("\r\n" + key);
  if (at == std::string::npos) return "";
  const size_t from = at + 2 + key.size();
  return text.substr(from, text.find("\r\n", from) - from);
}

// The recorder's heads of the three channels ("*": the cookie, host and
// credentials it fills in).
const char* const kDownHead =
    "GET /cgi-bin/control.cgi HTTP/1.1\r\nx-sessioncookie: *\r\nAccept: application/x-vvtk-tunnelled\r\n"
    "User-Agent: asynchttp\r\nHost: *\r\nCache-Control: no-cache\r\nAuthorization: Basic *\r\n\r\n";
const char* const kUpHead =
    "POST /cgi-bin/control.cgi HTTP/1.1\r\nx-sessioncookie: *\r\nContent-Type: application/x-vvtk-tunnelled\r\n"
    "User-Agent: asynchttp\r\nHost: *\r\nContent-Length: 32767\r\nCache-Control: no-cache\r\n"
    "Authorization: Basic *\r\n\r\n";
// The stars of the Accept line are escaped because a plain star marks a filled-in value. Serve
// compares the SID itself with the script's afterwards.
const char* const kMediaHead =
    "GET /cgi-bin/downstream.cgi?SID=# HTTP/1.1\r\nAccept: \\*/\\*\r\nHost: *\r\nUser-Agent: asynchttp\r\n"
    "Cache-Control: no-cache\r\nAuthorization: Basic *\r\n\r\n";

// CR and LF spelled out, cut to 300 characters.
std::string Printable(const std::string& text) {
  // The cut is made before CR and LF are spelled out, so the result can be longer than 300
  // characters.
  std::string out;
  for (char c : text.substr(0, 300)) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return text.size() > 300 ? out + "..." : out;
}

}  // namespace

// The length counts its own two bytes, the two of the sequence number and the one holding kind and
// flag, so a payload of one byte gives 6. Kind 2 with flag 1 is packed as 0x21.
std::string Packet6000(int kind, int flag, const std::string& payload, int seq) {
  std::string p;
  Put16(&p, payload.size() + 5);
  Put16(&p, static_cast<size_t>(seq));
  p.push_back(static_cast<char>(kind << 4 | flag));
  return p + payload;
}

// Writes 20 bytes. The type must have at least four characters, since four are read from it.
// Picture type and inputs share one byte, the inputs in its low four bits. The frame size is
// written as given, so tests can announce a wrong one.
std::string FrameHeader6000(size_t frameSize, const char* type, int pictureType, int inputs, int byte10,
                            unsigned seconds, int ms, int userWords) {
  std::string h;
  Put32(&h, frameSize);
  h.append(type, 4);
  h.push_back(static_cast<char>(pictureType << 4 | inputs));
  h.push_back(0);
  h.push_back(static_cast<char>(byte10));
  h.push_back(0);
  h.push_back(0);
  Put32(&h, seconds);
  Put16(&h, static_cast<size_t>(ms));
  h.push_back(static_cast<char>(userWords));
  return h;
}

std::string Frame6000(const char* type, const std::string& bits, const std::string& user, int inputs, int outputs,
                      int ms) {
  // The size leaves out its own 4 bytes, hence 16 of the 20 header bytes: "whole" without user
  // data gives 16 + 5 = 21. Outputs sit in the top two bits of byte10, so 2 gives 0xB0. User data
  // should be a multiple of four bytes, as its length is passed in words.
  return FrameHeader6000(16 + user.size() + bits.size(), type, 0, inputs, 0x30 | outputs << 6, 1234567, ms,
                         static_cast<int>(user.size() / 4)) +
         user + bits;
}

CVivo6000Fake::CVivo6000Fake(const Vivo6000Script& script)
    : m_script(script), m_server([this](CFakeConn& c) { Serve(c); }) {
  m_media.push_back(script.media);
}

CVivo6000Fake::~CVivo6000Fake() {
  // The server is stopped before the list is read, so that refusals from the last connections are
  // included.
  m_server.Stop();
  for (const std::string& what : TakeUnexpected()) ADD_FAILURE() << "the fake camera did not expect: " << what;
}

// Empties the list while returning it, so a refusal that a test takes is not reported again by the
// destructor.
std::vector<std::string> CVivo6000Fake::TakeUnexpected() {
  CMutexLock lock(m_mutex);
  std::vector<std::string> out;
  out.swap(m_unexpected);
  return out;
}

// Compares whole texts, so a missing blank is enough to refuse a request. It reads the stored
// sequence numbers without locking; ServeUp calls it with m_mutex held.
bool CVivo6000Fake::KnownRequest(const std::string& request) const {
  const std::string session = std::to_string(m_script.session);
  for (const char* fixed : {"GET_LOCATION", "KEEP_ALIVE", "FORCE_INTRA", "CLOSE"}) {
    if (request == std::string(fixed) + " VCM/1.0 \r\n\r\n") return true;
  }
  const std::string setup = "SETUP VCM/1.0 \r\nCSeq: 1\r\nChDir: downstream\r\n";
  const std::string transport = "Transport: HTTP\r\n\r\n";
  if (request == setup +
                     "ChNo: avboth\r\nAccept: audio/g7221,audio/g729,audio/aac,audio/gamr,video/jpeg,video/mp4v,\r\n" +
                     transport ||
      request == setup + "ChNo: vonly\r\nAccept: video/jpeg,video/mp4v,\r\n" + transport) {
    return true;
  }
  // START_STREAM after the media acknowledgement, STOP_STREAM after GET_LOCATION.
  auto stream = [&](const char* name, int cseq) {
    return std::string(name) + " VCM/1.0 \r\nSession: " + session + "\r\nCSeq: " + std::to_string(cseq) +
           "\r\nChDir: downstream\r\n\r\n";
  };
  // With SETUP at 1, START_STREAM must carry 3, as the media acknowledgement takes 2, and
  // STOP_STREAM must carry 4. A stop before any start is refused.
  return request == stream("START_STREAM", m_setupCSeq + 2) ||
         (m_startCSeq > 0 && request == stream("STOP_STREAM", m_startCSeq + 1));
}

std::vector<std::string> CVivo6000Fake::Requests() const {
  CMutexLock lock(m_mutex);
  return m_requests;
}

// Entry i belongs to entry i of Requests and RawRequests, because ServeUp appends to all three
// under one lock.
std::vector<uint64_t> CVivo6000Fake::RequestTimes() const {
  CMutexLock lock(m_mutex);
  return m_times;
}

std::vector<std::string> CVivo6000Fake::RawRequests() const {
  CMutexLock lock(m_mutex);
  return m_raw;
}

// Returns the first head recorded for the channel, or an empty string if there was none.
std::string CVivo6000Fake::Head(const std::string& channel) const {
  CMutexLock lock(m_mutex);
  for (const auto& h : m_heads) {
    if (h.first == channel) return h.second;
  }
  return "";
}

// Works on the copy that Requests returns, so the lock is not held during the comparison. Refused
// requests count too.
size_t CVivo6000Fake::Count(const std::string& prefix) const {
  size_t n = 0;
  for (const auto& r : Requests()) n += r.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
  return n;
}

bool CVivo6000Fake::WaitCount(const std::string& prefix, size_t n, int ms) const {
  return camkittest::WaitUntil([&] { return Count(prefix) >= n; }, ms);
}

// The bytes go out as one chunk after those already queued, and not before START_STREAM has been
// answered.
void CVivo6000Fake::Push(const std::string& bytes) {
  CMutexLock lock(m_mutex);
  m_media.push_back(bytes);
  m_changed.notify_all();
}

// Takes m_mutex itself, so ServeUp and ServeMedia call it outside their own locked sections.
// ServeDown does the sending.
void CVivo6000Fake::Reply(const std::string& text) {
  CMutexLock lock(m_mutex);
  m_replies.push_back(text);
  m_changed.notify_all();
}

void CVivo6000Fake::Page(const std::string& prefix, const std::string& answer) {
  CMutexLock lock(m_mutex);
  m_pages.emplace_back(prefix, answer);
}

void CVivo6000Fake::Page(const std::string& prefix, const std::string& answer, int delayMs) {
  CMutexLock lock(m_mutex);
  m_pages.emplace_back(prefix, answer);
  // The delay is kept by prefix, so it applies to every page registered under the same one.
  m_pageDelays[prefix] = delayMs;
}

size_t CVivo6000Fake::PageRequests(const std::string& prefix) const {
  CMutexLock lock(m_mutex);
  size_t n = 0;
  for (const auto& h : m_heads) {
    if (h.first != "page") continue;
    // The path starts after the first blank, behind the method.
    const size_t sp = h.second.find(' ');
    n += sp != std::string::npos && h.second.compare(sp + 1, prefix.size(), prefix) == 0 ? 1 : 0;
  }
  return n;
}

void CVivo6000Fake::Serve(CFakeConn& c) {
  std::string head;
  if (!c.RecvHead(&head, 5000)) return;
  const size_t sp = head.find(' ');
  const std::string target = head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
  if (target.compare(0, 20, "/cgi-bin/control.cgi") != 0 && target.compare(0, 23, "/cgi-bin/downstream.cgi") != 0) {
    std::string answer = "HTTP/1.0 404 Not Found\r\n\r\n";
    int delayMs = 0;
    {
      CMutexLock lock(m_mutex);
      m_heads.emplace_back("page", head);
      // The loop does not stop at a match, so of several fitting pages the one added last wins. A
      // test can thus replace an answer by adding it again.
      for (const auto& p : m_pages) {
        if (target.compare(0, p.first.size(), p.first) != 0) continue;
        answer = p.second;
        auto delay = m_pageDelays.find(p.first);
        delayMs = delay == m_pageDelays.end() ? 0 : delay->second;
      }
    }
    // The sleep is outside the locked section, so a slow page does not hold up the other channels.
    if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    c.Send(answer);
    return;
  }
  const bool post = head.compare(0, 5, "POST ") == 0;
  const bool control = head.find(" /cgi-bin/control.cgi ") != std::string::npos;
  const char* channel = control ? (post ? "up" : "down") : "media";
  {
    CMutexLock lock(m_mutex);
    m_heads.emplace_back(channel, head);
    bool known = camkittest::RequestMatches(control ? (post ? kUpHead : kDownHead) : kMediaHead, head);
    if (known && control) {
      // Both control channels carry the cookie of one session.
      const std::string cookie = LineValue(head, "x-sessioncookie: ");
      // The downward GET sets the session's cookie and the upward POST has to repeat it, so the
      // downward channel must be opened first. An empty cookie is refused on both.
      if (!post) m_cookie = cookie;
      known = !cookie.empty() && cookie == m_cookie;
    }
    if (known && !control) known = target == "/cgi-bin/downstream.cgi?SID=" + std::to_string(m_script.sid);
    // An unknown head gets no answer; the handler simply returns.
    if (!known) {
      m_unexpected.push_back(channel + std::string(" head ") + Printable(head));
      return;
    }
  }
  if (!control) {
    ServeMedia(c);
  } else if (post) {
    ServeUp(c);
  } else {
    ServeDown(c);
  }
}

void CVivo6000Fake::ServeDown(CFakeConn& c) {
  std::string answer = "HTTP/1.0 200 OK\r\nContent-Type: application/x-vvtk-tunnelled\r\n";
  if (m_script.controlSid) answer += "SID : " + std::to_string(m_script.sid) + "\r\n";
  if (!c.Send(answer + "Connection: close\r\n\r\n")) return;
  while (!c.Stopped()) {
    std::string reply;
    {
      CMutexLock lock(m_mutex);
      // The wait is kept to 20 ms so that the loop sees Stopped soon even when nothing is queued.
      // A wake-up meant for the media sender just finds the queue empty.
      m_changed.wait_for(m_mutex, std::chrono::milliseconds(20));
      if (m_replies.empty()) continue;
      reply = m_replies.front();
      m_replies.pop_front();
    }
    std::string framed;
    // In this direction the length covers the text alone, without its own two bytes, unlike in
    // Packet6000.
    Put16(&framed, reply.size());
    if (m_script.replyGapMs > 0) {
      if (!c.Trickle(framed + reply, 1, m_script.replyGapMs)) return;
    } else if (!c.Send(framed + reply)) {
      return;
    }
  }
}

void CVivo6000Fake::ServeUp(CFakeConn& c) {
  Reply("VCM/1.0 200 OK\r\n\r\n");  // the tunnel's greeting
  for (;;) {
    std::string length, text;
    if (!c.RecvExact(&length, 2, 60000)) return;
    // Without the casts a byte above 0x7F could be sign-extended and spoil the length.
    const size_t n = static_cast<unsigned char>(length[0]) << 8 | static_cast<unsigned char>(length[1]);
    if (!c.RecvExact(&text, n, 5000)) return;
    CBase64Utils base64;
    int size = static_cast<int>(text.size());
    char* decoded = base64.Decode(&text[0], &size);
    const std::string request(decoded, static_cast<size_t>(size));
    // The decoded text has been copied into request, so the buffer can go back.
    free(decoded);
    const int cseq = NumberAfter(request, "CSeq: ");
    {
      CMutexLock lock(m_mutex);
      // Stored before the check, so a refused request also appears in Requests and can be waited
      // for.
      m_requests.push_back(request);
      m_raw.push_back(text);
      m_times.push_back(NowMs());
      if (!KnownRequest(request)) {
        m_unexpected.push_back("request " + Printable(request));
        // Returning ends the upward channel, so later requests on it are not read.
        return;
      }
      // Updated after KnownRequest, which thus judges a START_STREAM or STOP_STREAM by the numbers
      // of earlier requests.
      if (request.compare(0, 6, "SETUP ") == 0) m_setupCSeq = cseq;
      if (request.compare(0, 13, "START_STREAM ") == 0) m_startCSeq = cseq;
    }
    const std::string session = "Session: " + std::to_string(m_script.session) + "\r\n";
    // KEEP_ALIVE, FORCE_INTRA and CLOSE match none of the branches and get no reply.
    if (request.compare(0, 6, "SETUP ") == 0) {
      Reply("SETUP_SYN_ACK VCM/1.0 " + std::to_string(m_script.setupStatus) +
            " OK\r\nCSeq: " + std::to_string(cseq + m_script.setupCSeqDelta) + "\r\n" + session +
            "Accept: " + m_script.accept + "\r\n\r\n");
    } else if (request.compare(0, 13, "START_STREAM ") == 0) {
      Reply("START_STREAM_ACK  VCM/1.0 200 OK\r\n" + session + "CSeq: " + std::to_string(cseq) +
            "\r\nChDir: " + m_script.chDir + "\r\n\r\n");
      CMutexLock lock(m_mutex);
      // Opens the gate for ServeMedia. The acknowledgement is queued first, as Reply needs the
      // mutex for itself.
      m_started = true;
      m_changed.notify_all();
    } else if (request.compare(0, 13, "GET_LOCATION ") == 0) {
      Reply("GET_LOCATION_ACK VCM/1.0 200 OK\r\n\r\n");
    } else if (request.compare(0, 12, "STOP_STREAM ") == 0) {
      Reply("STOP_STREAM_ACK VCM/1.0 200 OK\r\n\r\n");
    }
  }
}

void CVivo6000Fake::ServeMedia(CFakeConn& c) {
  int cseq;
  {
    CMutexLock lock(m_mutex);
    // The number between SETUP and START_STREAM: 2 after a SETUP with 1. The acknowledgement
    // leaves on the downward channel, while the HTTP answer goes out on this connection.
    cseq = m_setupCSeq + 1;
  }
  Reply("MEDIA_CH_ACK  VCM/1.0 200 OK\r\nCSeq: " + std::to_string(cseq) +
        "\r\nSession: " + std::to_string(m_script.session) + "\r\nChDir: " + m_script.chDir + "\r\n\r\n");
  if (!c.Send("HTTP/1.0 200 OK\r\nSID : " + std::to_string(m_script.mediaSid) + "\r\n\r\n")) return;
  while (!c.Stopped()) {
    std::string bytes;
    {
      CMutexLock lock(m_mutex);
      m_changed.wait_for(m_mutex, std::chrono::milliseconds(20));
      if (!m_started || m_media.empty()) continue;
      bytes = m_media.front();
      m_media.pop_front();
    }
    // Sends without holding the lock, so Push and the other channels can go on meanwhile. An empty
    // chunk, such as a script without media, is skipped.
    if (!bytes.empty() && !c.Send(bytes)) return;
  }
}

}  // namespace vivotest
