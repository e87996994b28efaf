// Shared by the recorder tests of the viewer: a wait that keeps the
// thread's message loop and Qt going, and a loopback relay that stands in
// front of the daemon's live port and keeps every byte both ways, so a
// test reads the recorder's answers to the model and the engine.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clientkit/platform/MessageBus.h"

namespace viewerrectest {

template <typename F>
bool PumpUntil(clientkit::CMessageLoop& loop, F f, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    loop.DispatchPending();
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Whether the recorder answered a SETUP of the camera's stream (its
// address without the profile) with that profile with 200.
inline bool SetupAnswered(const std::string& traffic, const std::string& stream, const std::string& profile) {
  const std::string request = stream + "_" + profile + " QVSP";
  for (size_t at = traffic.find("SETUP "); at != std::string::npos; at = traffic.find("SETUP ", at + 1)) {
    const size_t end = traffic.find("\r\n", at);
    if (end == std::string::npos || traffic.substr(at, end - at).find(request) == std::string::npos) continue;
    const size_t reply = traffic.find("QVSP/", end);
    if (reply != std::string::npos && traffic.compare(reply + 9, 3, "200") == 0) return true;
  }
  return false;
}
// The request lines of the stream set-ups, for failure messages.
inline std::string Setups(const std::string& traffic) {
  std::string out;
  for (size_t at = traffic.find("SETUP "); at != std::string::npos; at = traffic.find("SETUP ", at + 1)) {
    const size_t end = traffic.find("\r\n", at);
    const size_t reply = traffic.find("QVSP/", end);
    out += traffic.substr(at, end - at) + " -> " + (reply != std::string::npos ? traffic.substr(reply, 15) : "") + "\n";
  }
  return out;
}

class CRelay {
 public:
  explicit CRelay(int target) : m_target(target) {
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(m_listen, 16);
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_accept = std::thread([this] { AcceptLoop(); });
  }
  ~CRelay() {
    m_stop = true;
    m_accept.join();
    for (std::thread& t : m_pumps) t.join();
    close(m_listen);
  }
  int Port() const { return m_port; }
  std::string Traffic() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_traffic;
  }

 private:
  void AcceptLoop() {
    while (!m_stop) {
      pollfd p{m_listen, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int in = accept(m_listen, nullptr, nullptr);
      if (in < 0) continue;
      const int out = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(m_target));
      if (connect(out, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(in);
        close(out);
        continue;
      }
      m_pumps.emplace_back([this, in, out] { Pump(in, out); });
    }
  }
  void Pump(int a, int b) {
    char buf[4096];
    while (!m_stop) {
      pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
      if (poll(p, 2, 50) <= 0) continue;
      bool ended = false;
      for (int i = 0; i < 2; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = read(p[i].fd, buf, sizeof buf);
        if (n <= 0) {
          ended = true;
          break;
        }
        {
          std::lock_guard<std::mutex> lock(m_lock);
          m_traffic.append(buf, static_cast<size_t>(n));
        }
        (void)!write(i == 0 ? b : a, buf, static_cast<size_t>(n));
      }
      if (ended) break;
    }
    close(a);
    close(b);
  }
  int m_target;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_accept;
  std::vector<std::thread> m_pumps;  // touched by the accept thread only until it ends
  std::mutex m_lock;
  std::string m_traffic;
};

}  // namespace viewerrectest
