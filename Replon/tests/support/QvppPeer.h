// A scripted playback-service peer on loopback for the player tests: every
// connection it accepts runs on a thread of its own and may carry several
// requests (a frame stream does); each request head goes to the test's
// responder, whose answer is sent back (an empty answer sends nothing).
// CloseAll drops every connection, as a recorder that goes away.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/Mutex.h"

namespace playertest {

class CQvppPeer {
 public:
  typedef std::function<std::string(const std::string& head)> Responder;

  explicit CQvppPeer(Responder r) : m_responder(std::move(r)) {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(m_fd, 64);
    socklen_t len = sizeof a;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_accept = std::thread([this] { Accept(); });
  }
  ~CQvppPeer() {
    m_stop = true;
    m_accept.join();
    std::vector<std::thread> threads;
    {
      CMutexLock lock(m_mu);
      threads.swap(m_threads);
    }
    for (std::thread& t : threads) t.join();
    close(m_fd);
  }
  CQvppPeer(const CQvppPeer&) = delete;
  CQvppPeer& operator=(const CQvppPeer&) = delete;

  int Port() const { return m_port; }
  // Every request head so far, in arrival order.
  std::vector<std::string> Heads() {
    CMutexLock lock(m_mu);
    return m_heads;
  }
  size_t Count(const std::string& method) {
    size_t n = 0;
    for (const std::string& h : Heads()) n += h.compare(0, method.size() + 1, method + " ") == 0;
    return n;
  }
  // Ends every open connection and refuses the later ones' requests.
  void CloseAll() {
    m_closed = true;
    CMutexLock lock(m_mu);
    for (int c : m_open) shutdown(c, SHUT_RDWR);
  }

 private:
  void Accept() {
    while (!m_stop) {
      pollfd p{m_fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int c = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      CMutexLock lock(m_mu);
      m_open.push_back(c);
      m_threads.emplace_back([this, c] { Serve(c); });
    }
  }
  void Serve(int c) {
    std::string in;
    while (!m_stop && !m_closed) {
      pollfd p{c, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[4096];
      const ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.append(buf, static_cast<size_t>(n));
      for (size_t end; (end = in.find("\r\n\r\n")) != std::string::npos;) {
        const std::string head = in.substr(0, end + 4);
        in.erase(0, end + 4);
        {
          CMutexLock lock(m_mu);
          m_heads.push_back(head);
        }
        const std::string reply = m_responder(head);
        if (!reply.empty()) send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      }
    }
    CMutexLock lock(m_mu);
    for (size_t i = 0; i < m_open.size(); ++i) {
      if (m_open[i] == c) m_open.erase(m_open.begin() + static_cast<long>(i));
    }
    close(c);
  }

  Responder m_responder;
  int m_fd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_closed{false};
  CMutex m_mu;
  std::vector<std::string> m_heads GUARDED_BY(m_mu);
  std::vector<int> m_open GUARDED_BY(m_mu);
  std::vector<std::thread> m_threads GUARDED_BY(m_mu);
  std::thread m_accept;
};

}  // namespace playertest
