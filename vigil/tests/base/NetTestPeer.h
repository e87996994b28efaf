// Loopback peers for the socket, HTTP and service tests: a listener on
// 127.0.0.1 whose script runs on its own thread, and small raw-socket helpers
// (send all, read with an idle time-out, accept with a time-out).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace nettest {

inline int ListenLoopback(int backlog, int* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 || listen(fd, backlog) != 0) {
    close(fd);
    return -1;
  }
  socklen_t len = sizeof(sa);
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  *port = ntohs(sa.sin_port);
  return fd;
}

// A plain blocking connection to 127.0.0.1:port, from the loopback address
// from (host order; 0: the system's choice); -1 on failure.
inline int ConnectLoopback(int port, uint32_t from = 0) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (from != 0) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(from);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
      close(fd);
      return -1;
    }
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

inline bool WaitReadable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

// Accepts one connection within ms; -1 when none came.
inline int AcceptWithin(int listenFd, int ms) {
  if (!WaitReadable(listenFd, ms)) return -1;
  return accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
}

inline void SendAll(int fd, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

// Everything that arrives until idleMs pass without data or the peer closes.
inline std::string ReadIdle(int fd, int idleMs) {
  std::string text;
  char buf[4096];
  while (WaitReadable(fd, idleMs)) {
    ssize_t n = recv(fd, buf, sizeof(buf), 0);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

// Reads until the text holds an empty line ("\r\n\r\n" or "\n\n") or maxMs pass.
inline std::string ReadHead(int fd, int maxMs = 3000) {
  std::string text;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
  char c;
  while (text.find("\r\n\r\n") == std::string::npos && text.find("\n\n") == std::string::npos) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
    if (left <= 0 || !WaitReadable(fd, left) || recv(fd, &c, 1, 0) != 1) break;
    text += c;
  }
  return text;
}

// A loopback listener whose script runs on its own thread with the listening
// descriptor; the destructor joins the script and closes the listener.
class CScriptPeer {
 public:
  explicit CScriptPeer(std::function<void(int listenFd)> script, int backlog = 8)
      : m_fd(ListenLoopback(backlog, &m_port)) {
    m_thread = std::thread([this, script] { script(m_fd); });
  }
  ~CScriptPeer() {
    if (m_thread.joinable()) m_thread.join();
    close(m_fd);
  }
  int Port() const { return m_port; }
  void Join() {
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  int m_port = 0;
  int m_fd;
  std::thread m_thread;
};

// A peer that accepts up to replies.size() connections one after another;
// on each it reads what the client sends (until idleMs of silence), stores
// it, answers with the next reply and closes. It stops waiting for a
// connection after acceptMs.
typedef std::vector<std::string> Replies;

class CCapturePeer {
 public:
  explicit CCapturePeer(std::string reply, int acceptMs = 5000, int idleMs = 100)
      : CCapturePeer(Replies{std::move(reply)}, acceptMs, idleMs) {}
  CCapturePeer(Replies replies, int acceptMs, int idleMs = 100)
      : m_peer([this, replies, acceptMs, idleMs](int lfd) {
          for (const std::string& reply : replies) {
            int fd = AcceptWithin(lfd, acceptMs);
            if (fd < 0) return;
            m_requests.push_back(ReadIdle(fd, idleMs));
            SendAll(fd, reply);
            shutdown(fd, SHUT_WR);
            ReadIdle(fd, 1000);
            close(fd);
          }
        }) {}
  int Port() const { return m_peer.Port(); }
  // What the client sent on each connection; valid once the peer is done.
  const std::vector<std::string>& Requests() {
    m_peer.Join();
    return m_requests;
  }
  std::string Request() {
    const std::vector<std::string>& all = Requests();
    return all.empty() ? std::string() : all[0];
  }

 private:
  std::vector<std::string> m_requests;
  CScriptPeer m_peer;
};

}  // namespace nettest
