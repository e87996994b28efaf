// The Orvel MPEG-4 personality of the kit's fake camera: the camera's own
// protocol on raw loopback servers. The command port answers 128-byte
// blocks; the control port takes the scrambled login, undoes it with the
// product's own offsets and checks its declared length and credentials; the
// stream port takes the stream request (cookie), streams the frames the test
// pushes and counts keep-alives; a UDP socket on the stream port's number
// takes audio requests and sends audio, and a second one on 127.0.0.2 plays
// a stranger. Every port is strict: a command block that is not one of the
// recorder's three commands (motion start "1", a resolution, the resolution
// query) is answered with the failure code; a login that is not
// "KESTRAN_INIT#<length>#<text>" with its true length (and, once
// RequireLogin was called, those credentials), a stream request that is not
// "KESTRAN_START#<15 digits>#1#1#1", stream bytes other than keep-alives and
// an audio request that is not "KESTRAN_AUDIO_INIT#" with the last stream
// request's cookie (any 15 digits before the first) go unanswered. Each
// fails the test with its text.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "IPCamNAS/Orvel/OrvelKestran.h"
#include "base/Mutex.h"
#include "support/camkit/FakeNet.h"

namespace orveltest {

using namespace camkittest;

inline std::string Le32(uint32_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                     static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}

// A 40-byte frame header; name is the 12-byte name field.
inline std::string VideoHeader(uint32_t length, int frameType, int mdMask,
                               const std::string& name = std::string("Cellvision\0\0", 12)) {
  std::string h = name.substr(0, 12);
  h.resize(12, '\0');
  h += Le32(7);                    // sequence
  h += std::string{1, 0, 2};       // stream, sub-stream, viewers
  h += static_cast<char>(mdMask);  // motion flags
  h += std::string(4, '\x5a');     // checksums and version
  h += Le32(length);
  h += static_cast<char>(frameType);
  h += std::string(3, '\x11');
  h += std::string{'\xea', '\x07', 12, 16, 9, 30, 0, 0};  // the camera's time
  return h;
}

// A frame: header and payload.
inline std::string VideoFrame(const std::string& payload, int frameType, int mdMask = 0) {
  return VideoHeader(static_cast<uint32_t>(payload.size()), frameType, mdMask) + payload;
}

// An audio datagram: the 32-byte header and the data.
inline std::string AudioDatagram(const std::string& data) {
  return std::string("Cellvision\0\0", 12) + Le32(3) + std::string(16, '\0') + data;
}

// The cookie of a stream request "KESTRAN_START#<cookie>#1#1#1".
inline std::string CookieOf(const std::string& request) { return request.substr(14, 15); }

// What the firmware does with a login text.
inline std::string Unscramble(const std::string& text) {
  std::string out;
  int counter = 0;
  for (char c : text) {
    counter = (counter + 1) % 6;
    out += static_cast<char>((static_cast<unsigned char>(c) - kOrvelLoginOffsets[counter] + 256) % 256);
  }
  return out;
}

struct KestranLogin {
  int declared = -1;  // the length the message names
  std::string text;   // unscrambled
  bool lengthOk = false;
};

struct AudioRequest {
  std::string text;
  int fromPort = 0;
  uint64_t atMs = 0;  // when it arrived, on NowMs()'s clock
};

class CKestranFake {
 public:
  CKestranFake()
      : m_command([this](CFakeConn& c) { ServeCommand(c); }), m_control([this](CFakeConn& c) { ServeControl(c); }) {
    // The stream port's number serves TCP and UDP alike.
    for (int i = 0; i < 50 && !m_stream; ++i) {
      auto udp = std::make_unique<CFakeUdp>("127.0.0.1", 0);
      auto tcp = std::make_unique<CFakeTcpServer>([this](CFakeConn& c) { ServeStream(c); }, "127.0.0.1", udp->Port());
      if (udp->Port() != 0 && tcp->Port() == udp->Port()) {
        m_udp = std::move(udp);
        m_stream = std::move(tcp);
      }
    }
    m_udpThread = std::thread([this] { ServeUdp(); });
  }
  ~CKestranFake() {
    Stop();
    CMutexLock lock(m_mutex);
    if (!m_stray.empty()) m_unexpected.push_back("stream bytes " + Printable(m_stray));
    for (const std::string& block : m_unexpected) ADD_FAILURE() << "the fake camera did not expect: " << block;
  }
  // Takes the messages the camera did not know, for a test that sends them
  // on purpose; they are not reported then.
  std::vector<std::string> TakeUnexpected() {
    CMutexLock lock(m_mutex);
    std::vector<std::string> out;
    out.swap(m_unexpected);
    return out;
  }
  // Whether block is one of the recorder's commands: "Cellvision" padded
  // to 16 bytes, the code, its value text, zeros after it.
  static bool KnownCommand(const std::string& block) {
    if (block.size() != 128 || block.compare(0, 16, std::string("Cellvision\0\0\0\0\0\0", 16)) != 0) return false;
    const uint32_t code = static_cast<unsigned char>(block[16]) | static_cast<unsigned char>(block[17]) << 8 |
                          static_cast<unsigned char>(block[18]) << 16 |
                          static_cast<uint32_t>(static_cast<unsigned char>(block[19])) << 24;
    const std::string value(block.c_str() + 20);
    if (value.size() > 63 || block.find_first_not_of('\0', 20 + value.size()) != std::string::npos) return false;
    return (code == 0 && value == "1") || (code == 3 && (value == "VGA" || value == "QVGA" || value == "QQVGA")) ||
           (code == 125 && value.empty());
  }

  // "KESTRAN_START#<cookie>#1#1#1" with a cookie of 15 digits.
  static bool KnownStreamRequest(const std::string& request) {
    static const std::string head = "KESTRAN_START#", tail = "#1#1#1";
    return request.size() == head.size() + 15 + tail.size() && request.compare(0, head.size(), head) == 0 &&
           Digits(request.substr(head.size(), 15)) && request.compare(head.size() + 15, tail.size(), tail) == 0;
  }
  // "KESTRAN_AUDIO_INIT#<cookie>"; cookie empty: any 15 digits.
  static bool KnownAudioRequest(const std::string& datagram, const std::string& cookie) {
    static const std::string head = "KESTRAN_AUDIO_INIT#";
    if (datagram.size() != head.size() + 15 || datagram.compare(0, head.size(), head) != 0) return false;
    const std::string sent = datagram.substr(head.size());
    return cookie.empty() ? Digits(sent) : sent == cookie;
  }

  int CommandPort() const { return m_command.Port(); }
  int ControlPort() const { return m_control.Port(); }
  int StreamPort() const { return m_stream ? m_stream->Port() : 0; }

  void Stop() {
    Drop();
    m_stopping = true;
    if (m_udpThread.joinable()) m_udpThread.join();
    if (m_stream) m_stream->Stop();
    m_control.Stop();
    m_command.Stop();
  }

  // The credentials a login must carry for the stream to be served.
  void RequireLogin(const std::string& userColonPassword) {
    CMutexLock lock(m_mutex);
    m_expectedLogin = userColonPassword;
  }
  void SetResolution(const std::string& name) {
    CMutexLock lock(m_mutex);
    m_resolution = name;
  }
  // When false the camera never answers audio requests.
  void AnswerAudio(bool on) { m_answerAudio = on; }

  // Frames (or any bytes) for the stream connection; Drop ends it.
  void Push(const std::string& bytes) {
    CMutexLock lock(m_mutex);
    m_chunks.push_back(bytes);
    m_cv.notify_all();
  }
  void Drop() { Push(kDrop); }

  std::vector<std::string> Commands() {
    CMutexLock lock(m_mutex);
    return m_commands;
  }
  std::vector<KestranLogin> Logins() {
    CMutexLock lock(m_mutex);
    return m_logins;
  }
  // The stream requests as they came.
  std::vector<std::string> StreamRequests() {
    CMutexLock lock(m_mutex);
    return m_requests;
  }
  // What reached the camera, in order: "command:<code>:<value>", "login",
  // "stream".
  std::vector<std::string> Sequence() {
    CMutexLock lock(m_mutex);
    return m_sequence;
  }
  int KeepAlives() {
    CMutexLock lock(m_mutex);
    return m_keepAlives;
  }
  // What the stream connections received after the request, other than keep-alives.
  std::string StrayBytes() {
    CMutexLock lock(m_mutex);
    return m_stray;
  }
  std::vector<AudioRequest> AudioRequests() {
    CMutexLock lock(m_mutex);
    return m_audioRequests;
  }
  // Sends a datagram to the port the last audio request came from, from the
  // camera's own socket or from the stranger on 127.0.0.2.
  bool SendAudio(const std::string& datagram, bool stranger = false) {
    const int port = LastAudioPort();
    if (port == 0) return false;
    return stranger ? m_stranger.SendTo("127.0.0.1", port, datagram) : m_udp->SendTo("127.0.0.1", port, datagram);
  }
  int LastAudioPort() {
    CMutexLock lock(m_mutex);
    return m_audioRequests.empty() ? 0 : m_audioRequests.back().fromPort;
  }
  // Turns of the audio port's read loop so far; two more turns read every
  // datagram that was already queued when this was called.
  int UdpTurns() const { return m_udpTurns; }

 private:
  static constexpr const char* kDrop =
      "\x01"
      "DROP";

  static bool Digits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
  }
  // Text with its other bytes as \xNN, for a failure message.
  static std::string Printable(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
      if (c >= 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
      } else {
        char hex[5];
        snprintf(hex, sizeof(hex), "\\x%02X", c);
        out += hex;
      }
    }
    return out;
  }

  void ServeCommand(CFakeConn& conn) {
    std::string block;
    if (!conn.RecvExact(&block, 128, 5000)) return;
    std::string reply(128, '\0');
    memcpy(&reply[0], "IPCAM-163", 9);
    memcpy(&reply[16], block.data() + 16, 4);
    std::string data;
    {
      CMutexLock lock(m_mutex);
      if (!KnownCommand(block)) {
        m_unexpected.push_back("command block " + std::to_string(static_cast<unsigned char>(block[16])) + " \"" +
                               std::string(block.c_str() + 20) + "\"");
        reply[16] = 82;  // the status-fail code
        reply[17] = reply[18] = reply[19] = 0;
      }
      m_commands.push_back(block);
      m_sequence.push_back("command:" + std::to_string(static_cast<unsigned char>(block[16])) + ":" +
                           std::string(block.c_str() + 20));
      if (static_cast<unsigned char>(block[16]) == 125) data = m_resolution;
    }
    const std::string len = Le32(static_cast<uint32_t>(data.size()));
    memcpy(&reply[20], len.data(), 4);
    memcpy(&reply[24], data.data(), data.size());
    conn.Send(reply);
  }

  void ServeControl(CFakeConn& conn) {
    std::string in;
    KestranLogin login;
    const std::string head = "KESTRAN_INIT#";
    const uint64_t end = NowMs() + 5000;
    while (NowMs() < end && !conn.Stopped()) {
      if (!conn.RecvSome(&in, 2048, 50)) {
        if (in.size() > head.size()) break;  // the message is complete once the sender pauses
        continue;
      }
    }
    if (in.compare(0, head.size(), head) == 0) {
      const size_t hash = in.find('#', head.size());
      if (hash != std::string::npos && Digits(in.substr(head.size(), hash - head.size()))) {
        login.declared = atoi(in.substr(head.size(), hash - head.size()).c_str());
        const std::string scrambled = in.substr(hash + 1);
        login.text = Unscramble(scrambled);
        login.lengthOk = static_cast<int>(scrambled.size()) == login.declared;
      }
    }
    {
      CMutexLock lock(m_mutex);
      m_logins.push_back(login);
      m_sequence.push_back("login");
      m_loginAccepted = login.lengthOk && (m_expectedLogin.empty() || login.text == m_expectedLogin);
      // The camera has no failure answer: it stays silent and will not stream.
      if (!m_loginAccepted) {
        m_unexpected.push_back("login " + Printable(in));
        return;
      }
    }
    conn.Send("KESTRAN_INIT_OK");
  }

  void ServeStream(CFakeConn& conn) {
    std::string request;
    // "KESTRAN_START#" + 15 digits + "#1#1#1"
    if (!conn.RecvExact(&request, 35, 5000)) {
      CMutexLock lock(m_mutex);
      if (!request.empty()) m_unexpected.push_back("stream request " + Printable(request));
      return;
    }
    {
      CMutexLock lock(m_mutex);
      m_requests.push_back(request);
      m_sequence.push_back("stream");
      if (!KnownStreamRequest(request)) {
        m_unexpected.push_back("stream request " + Printable(request));
        return;
      }
      m_cookie = request.substr(14, 15);
      if (!m_loginAccepted) return;
    }
    std::string pending;
    for (;;) {
      std::string in;
      while (conn.RecvSome(&in, 4096, 1)) {
      }
      if (!in.empty()) Received(&pending, in);
      std::string chunk;
      {
        CMutexLock lock(m_mutex);
        m_cv.wait_for(m_mutex, std::chrono::milliseconds(10), [this]() REQUIRES(m_mutex) { return !m_chunks.empty(); });
        if (m_chunks.empty()) {
          if (conn.Stopped() || m_stopping) return;
          continue;
        }
        chunk = m_chunks.front();
        m_chunks.pop_front();
      }
      if (chunk == kDrop) return;
      if (!conn.Send(chunk)) return;
    }
  }

  void Received(std::string* pending, const std::string& in) {
    static const std::string keepAlive = "KESTRAN_KEEP_ALIVE";
    *pending += in;
    CMutexLock lock(m_mutex);
    size_t at;
    while ((at = pending->find(keepAlive)) != std::string::npos) {
      m_stray += pending->substr(0, at);
      ++m_keepAlives;
      pending->erase(0, at + keepAlive.size());
    }
    // What can no longer become a keep-alive is stray.
    if (keepAlive.compare(0, pending->size(), *pending) != 0) {
      m_stray += *pending;
      pending->clear();
    }
  }

  void ServeUdp() {
    while (!m_stopping) {
      std::string datagram;
      int from = 0;
      uint64_t arrived = 0;
      if (!m_udp->Recv(&datagram, 20, &from, &arrived)) {
        ++m_udpTurns;
        continue;
      }
      CMutexLock lock(m_mutex);
      ++m_udpTurns;
      m_audioRequests.push_back(AudioRequest{datagram, from, arrived});
      if (!KnownAudioRequest(datagram, m_cookie)) {
        m_unexpected.push_back("audio request " + Printable(datagram));
        continue;
      }
      // A bare header: enough to answer, nothing to deliver. Sent under the
      // lock, before anyone sees the request: a test that sees it may send
      // audio at once, and the receiver takes whatever comes first as the
      // answer.
      if (m_answerAudio) m_udp->SendTo("127.0.0.1", from, AudioDatagram(""));
    }
  }

  CMutex m_mutex;
  std::condition_variable_any m_cv;
  std::deque<std::string> m_chunks GUARDED_BY(m_mutex);
  std::vector<std::string> m_commands GUARDED_BY(m_mutex);
  std::vector<KestranLogin> m_logins GUARDED_BY(m_mutex);
  std::vector<std::string> m_requests GUARDED_BY(m_mutex);
  std::vector<std::string> m_sequence GUARDED_BY(m_mutex);
  std::vector<std::string> m_unexpected GUARDED_BY(m_mutex);  // command blocks of no known command
  std::vector<AudioRequest> m_audioRequests GUARDED_BY(m_mutex);
  std::string m_stray GUARDED_BY(m_mutex);
  std::string m_expectedLogin GUARDED_BY(m_mutex);
  std::string m_cookie GUARDED_BY(m_mutex);  // of the last stream request
  std::string m_resolution GUARDED_BY(m_mutex) = "QVGA";
  int m_keepAlives GUARDED_BY(m_mutex) = 0;
  bool m_loginAccepted GUARDED_BY(m_mutex) = false;
  std::atomic<bool> m_answerAudio{true};
  std::atomic<bool> m_stopping{false};
  std::atomic<int> m_udpTurns{0};

  CFakeUdp m_stranger{"127.0.0.2", 0};
  std::unique_ptr<CFakeUdp> m_udp;
  CFakeTcpServer m_command;
  CFakeTcpServer m_control;
  std::unique_ptr<CFakeTcpServer> m_stream;
  std::thread m_udpThread;
};

}  // namespace orveltest
