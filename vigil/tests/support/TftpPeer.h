// TftpPeer: a scripted TFTP server for the client's tests and the Arecont
// cameras' register reads. On each read request it plays its script from a
// fresh transfer port: every step sends its packet (after its delay), then,
// when the step says so, takes one datagram from the client and logs it.
// With a responder the script is made per request from its file name (an
// Arecont camera's command), and transfers run side by side, each on a
// thread of its own, as a camera serves several clients.
//
// Thread-safe: the server runs on a thread of its own; the logs are locked.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/UdpSocket_linux.h"

namespace vigiltest {

using TftpBytes = std::vector<uint8_t>;

inline TftpBytes TftpWord(uint16_t op, uint16_t n) {
  return {static_cast<uint8_t>(op >> 8), static_cast<uint8_t>(op), static_cast<uint8_t>(n >> 8),
          static_cast<uint8_t>(n)};
}
inline TftpBytes TftpData(uint16_t block, const TftpBytes& payload) {
  TftpBytes p = TftpWord(3, block);
  p.reserve(p.size() + payload.size());
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}
inline TftpBytes TftpAck(uint16_t block) { return TftpWord(4, block); }
inline TftpBytes TftpError(uint16_t code, const std::string& msg) {
  TftpBytes p = TftpWord(5, code);
  p.reserve(p.size() + msg.size() + 1);
  p.insert(p.end(), msg.begin(), msg.end());
  p.push_back(0);
  return p;
}
inline TftpBytes TftpOack(const std::string& name, const std::string& value) {
  TftpBytes p = {0, 6};
  p.reserve(p.size() + name.size() + value.size() + 2);
  p.insert(p.end(), name.begin(), name.end());
  p.push_back(0);
  p.insert(p.end(), value.begin(), value.end());
  p.push_back(0);
  return p;
}
// n bytes of a pattern that tells blocks apart.
inline TftpBytes TftpPattern(size_t n, unsigned seed) {
  TftpBytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 7 + seed * 13) & 0xFF);
  return b;
}

struct TftpStep {
  TftpBytes send;     // empty: nothing sent
  bool await = true;  // take one datagram from the client after sending
  int delayMs = 0;    // before sending
};

class TftpPeer {
 public:
  typedef std::function<std::vector<TftpStep>(const std::string& request)> Responder;

  // Listens on addr (a loopback address) on port (0: a free one); Port() is
  // 0 when it could not bind.
  explicit TftpPeer(const char* addr = "127.0.0.1", const char* answerFrom = nullptr, uint16_t port = 0)
      : m_answerFrom(answerFrom ? answerFrom : addr) {
    NetParseIPv4(addr, &m_addr);
    m_sock = NetUdpSocket();
    if (NetBind(m_sock, m_addr, port)) m_port = NetLocalPort(m_sock);
    m_thread = std::thread([this] { Serve(); });
  }
  ~TftpPeer() {
    m_stop = true;
    m_thread.join();
    for (auto& play : m_plays) play.thread.join();
    NetClose(m_sock);
  }
  // Scripts from now on come from respond.
  void Respond(Responder respond) {
    std::lock_guard<std::mutex> g(m_lock);
    m_respond = std::move(respond);
  }
  TftpPeer(const TftpPeer&) = delete;
  TftpPeer& operator=(const TftpPeer&) = delete;

  uint16_t Port() const { return m_port; }
  void Script(std::vector<TftpStep> steps) {
    std::lock_guard<std::mutex> g(m_lock);
    m_steps = std::move(steps);
  }
  // The file names of the read requests, in order.
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_requests;
  }
  // The raw requests.
  std::vector<TftpBytes> RawRequests() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_raw;
  }
  // What the client sent on the transfer ports, in order.
  std::vector<TftpBytes> Received() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_received;
  }
  // The blocks of the ACKs received ("ack 1,1,2" style lists are easy to compare).
  std::vector<int> Acks() {
    std::vector<int> out;
    for (const TftpBytes& p : Received()) out.push_back(p.size() == 4 && p[1] == 4 ? (p[2] << 8 | p[3]) : -1);
    return out;
  }

 private:
  void Serve() {
    while (!m_stop) {
      if (NetWaitReadable(m_sock, 50) != 1) continue;
      uint8_t buf[2048];
      uint32_t from = 0;
      uint16_t fromPort = 0;
      const int got = NetRecvFrom(m_sock, buf, sizeof(buf), &from, &fromPort);
      if (got < 4 || buf[1] != 1) continue;
      std::vector<TftpStep> steps;
      Responder respond;
      std::string name(reinterpret_cast<const char*>(buf + 2),
                       strnlen(reinterpret_cast<const char*>(buf + 2), got - 2));
      {
        std::lock_guard<std::mutex> g(m_lock);
        m_raw.emplace_back(buf, buf + got);
        m_requests.push_back(name);
        steps = m_steps;
        respond = m_respond;
      }
      if (respond) {
        Reap();
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_plays.push_back(Playing{std::thread([this, respond, name, from, fromPort, done] {
                                    Play(respond(name), from, fromPort);
                                    *done = true;
                                  }),
                                  done});
      } else {
        Play(steps, from, fromPort);
      }
    }
  }
  // Joins the transfers that ended.
  void Reap() {
    for (auto it = m_plays.begin(); it != m_plays.end();) {
      if (*it->done) {
        it->thread.join();
        it = m_plays.erase(it);
      } else {
        ++it;
      }
    }
  }
  void Play(const std::vector<TftpStep>& steps, uint32_t to, uint16_t toPort) {
    const int s = NetUdpSocket();
    uint32_t own = 0;
    NetParseIPv4(m_answerFrom.c_str(), &own);
    NetBind(s, own, 0);
    for (const TftpStep& step : steps) {
      if (m_stop) break;
      if (step.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(step.delayMs));
      if (!step.send.empty()) NetSendTo(s, step.send.data(), static_cast<unsigned>(step.send.size()), to, toPort);
      if (!step.await) continue;
      if (NetWaitReadable(s, 1000) != 1) break;
      uint8_t buf[2048];
      const int got = NetRecvFrom(s, buf, sizeof(buf), nullptr, nullptr);
      if (got < 0) break;
      std::lock_guard<std::mutex> g(m_lock);
      m_received.emplace_back(buf, buf + got);
    }
    NetClose(s);
  }

  std::string m_answerFrom;
  uint32_t m_addr = 0;
  int m_sock = -1;
  uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::mutex m_lock;
  std::vector<TftpStep> m_steps;
  Responder m_respond;
  struct Playing {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Playing> m_plays;  // the serving thread's only
  std::vector<std::string> m_requests;
  std::vector<TftpBytes> m_raw;
  std::vector<TftpBytes> m_received;
  std::thread m_thread;
};

}  // namespace vigiltest
