// A loopback relay in front of a server that hands the server's bytes on in
// small pieces with a pause after each, so a client's transfer can be
// caught in the middle. Requests pass unchanged and are kept in order.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/Mutex.h"
#include "vigil/tests/base/NetTestPeer.h"

namespace rigtest {

class CSlowRelay {
 public:
  // pieceBytes every pauseMs from the server to the client.
  CSlowRelay(int serverPort, size_t pieceBytes, int pauseMs)
      : m_serverPort(serverPort), m_piece(pieceBytes), m_pauseMs(pauseMs) {
    m_fd = nettest::ListenLoopback(16, &m_port);
    m_accept = std::thread([this] { Accept(); });
  }
  ~CSlowRelay() {
    m_stop = true;
    m_accept.join();
    for (std::thread& t : m_threads) t.join();
    close(m_fd);
  }
  CSlowRelay(const CSlowRelay&) = delete;
  CSlowRelay& operator=(const CSlowRelay&) = delete;

  int Port() const { return m_port; }
  // Everything the clients sent, connection after connection.
  std::string Sent() {
    CMutexLock lock(m_mu);
    return m_sent;
  }
  size_t Count(const std::string& method) {
    const std::string sent = Sent(), key = method + " ";
    size_t n = 0;
    for (size_t at = sent.find(key); at != std::string::npos; at = sent.find(key, at + 1)) ++n;
    return n;
  }

 private:
  void Accept() {
    while (!m_stop) {
      pollfd p{m_fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int c = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      m_threads.emplace_back([this, c] { Pump(c); });
    }
  }
  void Pump(int client) {
    const int server = nettest::ConnectLoopback(m_serverPort);
    if (server >= 0) {
      std::vector<char> buf(m_piece > 4096 ? m_piece : 4096);
      while (!m_stop) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (poll(p, 2, 20) <= 0) continue;
        if (p[0].revents) {
          const ssize_t n = recv(client, buf.data(), buf.size(), 0);
          if (n <= 0) break;
          {
            CMutexLock lock(m_mu);
            m_sent.append(buf.data(), static_cast<size_t>(n));
          }
          if (send(server, buf.data(), static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
        }
        if (p[1].revents) {
          const ssize_t n = recv(server, buf.data(), m_piece, 0);
          if (n <= 0) break;
          if (send(client, buf.data(), static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(m_pauseMs));
        }
      }
    }
    if (server >= 0) close(server);
    close(client);
  }

  int m_serverPort;
  size_t m_piece;
  int m_pauseMs;
  int m_fd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  CMutex m_mu;
  std::string m_sent GUARDED_BY(m_mu);
  std::vector<std::thread> m_threads;  // the accept thread's only
  std::thread m_accept;
};

}  // namespace rigtest
