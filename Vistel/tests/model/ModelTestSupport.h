// Support of the model tests: a scripted text-session peer (the test's end
// of a loopback connection whose other end a session gets), a window on the
// test thread's message loop that keeps what is posted to it, and a manual
// clock installed for the test's lifetime.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Vistel/model/TextSessionClient.h"
#include "base/QvClock.h"
#include "clientkit/platform/MessageBus.h"
#include "clientkit/res/QvTrans.h"
#include "support/QtApp.h"
#include "support/ScriptedQvspPeer.h"

namespace modeltest {

// A connected loopback pair: ClientEnd goes to the session, the test
// writes and reads the peer end.
class CScriptedTextPeer {
 public:
  CScriptedTextPeer() {
    const int lfd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(lfd, 1);
    getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
    m_client = socket(AF_INET, SOCK_STREAM, 0);
    connect(m_client, reinterpret_cast<sockaddr*>(&a), sizeof a);
    m_peer = accept(lfd, nullptr, nullptr);
    close(lfd);
  }
  ~CScriptedTextPeer() {
    if (m_peer >= 0) close(m_peer);
  }
  // The session's end; the session owns it once assigned.
  int ClientEnd() const { return m_client; }
  int PeerEnd() const { return m_peer; }
  void Send(const std::string& bytes) { (void)!write(m_peer, bytes.data(), bytes.size()); }
  void ClosePeer() {
    close(m_peer);
    m_peer = -1;
  }
  // Reads until what was read ends with marker (or ms pass); returns it all.
  std::string ReadUntil(const std::string& marker, int ms = 5000) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < marker.size() || got.compare(got.size() - marker.size(), marker.size(), marker) != 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{m_peer, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char c;
      if (read(m_peer, &c, 1) != 1) break;
      got.push_back(c);
    }
    return got;
  }
  // Everything that arrives within ms.
  std::string ReadFor(int ms) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return got;
      pollfd p{m_peer, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return got;
      char buf[4096];
      const ssize_t n = read(m_peer, buf, sizeof buf);
      if (n <= 0) return got;
      got.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  int m_client = -1;
  int m_peer = -1;
};

// A push as the recorder writes it.
inline std::string Push(const std::string& method, const std::string& headers, const std::string& body = "",
                        const std::string& protocol = "QVTEXTSESSION/1.0") {
  return method + " " + protocol + "\r\n" + headers + "Content-Length:" + std::to_string(body.size()) + "\r\n\r\n" +
         body;
}

inline std::string Ack(bool ok, const std::string& method) {
  return std::string("ACK QVTEXTSESSION/1.0 ") + (ok ? "200 OK" : "606 FAIL") +
         "\r\nContent-Length:" + std::to_string(method.size()) + "\r\n\r\n" + method;
}

struct Posted {
  UINT msg;
  clientkit::WPARAM wParam;
  clientkit::LPARAM lParam;
  vistel::STextSessionRecord record;  // copied (and freed) for record messages
  bool hasRecord;
};

// A window on the test thread that keeps every message posted to it.
class CPostWindow {
 public:
  CPostWindow() {
    hwnd = clientkit::CreateMessageWindow(
        loop, [this](clientkit::HWND, UINT m, clientkit::WPARAM w, clientkit::LPARAM l) -> clientkit::LRESULT {
          Posted p{m, w, l, {}, false};
          if (m == vistel::WM_TS_IMV_POSITION || m == vistel::WM_TS_DEVICE_EVENT || m == vistel::WM_TS_SIGNAL_LOST) {
            auto* r = reinterpret_cast<vistel::STextSessionRecord*>(w);
            p.record = *r;
            p.hasRecord = true;
            vistel::FreeTextSessionRecord(r);
          }
          messages.push_back(p);
          return 0;
        });
  }
  ~CPostWindow() {
    if (hwnd) clientkit::DestroyMessageWindow(hwnd);
  }
  std::vector<Posted> Take() {
    loop.DispatchPending();
    std::vector<Posted> out;
    out.swap(messages);
    return out;
  }

  clientkit::CMessageLoop loop;
  clientkit::HWND hwnd = 0;
  std::vector<Posted> messages;
};

// The translator the event texts come from, made on the test's thread.
inline void EnsureTranslator() {
  clienttest::EnsureQtApp();
  clientkit::QvTrans();
}

// Installs a manual clock for its lifetime.
class CClockScope {
 public:
  CClockScope() { QvSetClock(&clock); }
  ~CClockScope() { QvSetClock(nullptr); }
  CQvManualClock clock;
};

// The "Control:" text of each recorded request from index `from` on; the
// request word for requests without one.
inline std::vector<std::string> ControlTexts(const std::vector<clienttest::RecordedRequest>& all, size_t from) {
  std::vector<std::string> out;
  for (size_t i = from; i < all.size(); ++i) {
    const std::string& b = all[i].bytes;
    const size_t at = b.find("Control: ");
    out.push_back(at == std::string::npos ? b.substr(0, b.find(' ')) : b.substr(at + 9, b.find("\r\n", at) - at - 9));
  }
  return out;
}

// A 2.0 login reply of a 2.8 recorder listing the cameras given as
// "id:channel:type:name:position".
inline std::string Login20(const std::vector<std::string>& cameras) {
  std::vector<std::string> lines = {"Server-Type: HSX-860", "User-Valid: 1",
                                    "User-Session-No: 77",  "Version: 2.8",
                                    "Allow-Channels: 2",    "Camera-Count: " + std::to_string(cameras.size())};
  for (size_t i = 0; i < cameras.size(); ++i) {
    char id[16], ch[16], type[16], name[64], pos[32];
    std::sscanf(cameras[i].c_str(), "%15[^:]:%15[^:]:%15[^:]:%63[^:]:%31s", id, ch, type, name, pos);
    const std::string n = std::to_string(i);
    lines.push_back("Camera-ID_" + n + ": " + id);
    lines.push_back("Channel-Numbers_" + n + ": " + ch);
    lines.push_back("Camera-Type_" + n + ": " + type);
    lines.push_back("Camera-Names_" + n + ": " + name);
    lines.push_back("Camera-Models_" + n + ": M" + id);
    lines.push_back("Camera-PTZs_" + n + ": 1");
    lines.push_back("Camera-ImmerVisionCameraPosition_" + n + ": " + pos);
  }
  return clienttest::QvspReplyHead("QVSP/2.0 200 OK\r\nCSeq: 0", lines);
}

template <typename F>
bool WaitUntil(F f, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace modeltest
