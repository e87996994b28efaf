#include "clientkit/platform/SocketHelper.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace clientkit {

namespace {

// Waits for events on fd up to timeoutMs, across signals. >0 ready, 0
// time-out, <0 error (errno set).
int WaitFor(int fd, short events, DWORD timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd p{fd, events, 0};
    const int rc = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
    if (rc >= 0 || errno != EINTR) return rc;
  }
}

bool Resolve(const char* host, int port, bool tcp, sockaddr_in& addr) {
  if (host == nullptr) return false;
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = tcp ? SOCK_STREAM : SOCK_DGRAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &res) != 0 || res == nullptr) return false;
  memcpy(&addr, res->ai_addr, sizeof addr);
  freeaddrinfo(res);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  return true;
}

// A new socket, never on descriptor 0 (which means "no socket" here).
int NewSocket(bool tcp) {
  int fd = socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, tcp ? IPPROTO_TCP : IPPROTO_UDP);
  if (fd == 0) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    close(fd);
    fd = moved;
  }
  return fd;
}

bool SetBlocking(int fd, bool blocking) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  return fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}

}  // namespace

CSocketHelper::~CSocketHelper() {
  if (_bAutoClose && _socket != 0) close(_socket);
}

void CSocketHelper::Open(const char* host, int port, bool tcp) {
  _socket = 0;
  sockaddr_in addr;
  if (!Resolve(host, port, tcp, addr)) return;
  const int fd = NewSocket(tcp);
  if (fd < 0) return;
  int rc;
  do {
    rc = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    close(fd);
    return;
  }
  _socket = fd;
  _bAutoClose = true;
}

void CSocketHelper::Open(const char* host, int port, DWORD timeoutMs, bool tcp) {
  _socket = 0;
  sockaddr_in addr;
  if (!Resolve(host, port, tcp, addr)) return;
  const int fd = NewSocket(tcp);
  if (fd < 0) return;
  if (!SetBlocking(fd, false)) {
    close(fd);
    return;
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) {
      close(fd);
      return;
    }
    // Writable means finished, refused connects included: SO_ERROR tells.
    int err = 0;
    socklen_t len = sizeof err;
    if (WaitFor(fd, POLLOUT, timeoutMs) <= 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
      close(fd);
      return;
    }
  }
  if (!SetBlocking(fd, true)) {
    close(fd);
    return;
  }
  _socket = fd;
  _bAutoClose = true;
}

void CSocketHelper::Close() {
  if (_socket != 0) close(_socket);
  _socket = 0;
}

void CSocketHelper::Delegate(SOCKET& s) {
  s = _socket;
  _bAutoClose = false;
}

void CSocketHelper::Assign(SOCKET s) {
  _socket = s;
  _bAutoClose = true;
}

void CSocketHelper::Shutdown() {
  if (_socket > 0) shutdown(_socket, SHUT_RDWR);
}

void ShutdownSocket(SOCKET s) { ::shutdown(s, SHUT_RDWR); }

void SetSocketNoDelay(SOCKET s) {
  const int on = 1;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void SetSocketSendBuffer(SOCKET s, int bytes) { ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes); }

bool CSocketHelper::ReadSelect(DWORD timeoutMs) {
  // Closed or failed connections count as readable: the read then tells.
  return WaitFor(_socket, POLLIN, timeoutMs) > 0;
}

void CSocketHelper::_Send(const char* data, int len) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(_sendDeadlineMs);
  int sent = 0;
  while (sent < len) {
    int flags = MSG_NOSIGNAL;  // a peer that has gone fails the send instead of raising SIGPIPE
    if (_sendDeadlineMs > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      const int ready = WaitFor(_socket, POLLOUT, left > 0 ? static_cast<DWORD>(left) : 0);
      if (ready < 0) throw errno;
      if (ready == 0) throw static_cast<int>(ETIMEDOUT);
      flags |= MSG_DONTWAIT;
    }
    const ssize_t n = send(_socket, data + sent, static_cast<size_t>(len - sent), flags);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      throw errno;
    }
    sent += static_cast<int>(n);
  }
}

void CSocketHelper::SendStr(const char* text) {
  if (text != nullptr) _Send(text, static_cast<int>(strlen(text)));
}

void CSocketHelper::Recv(void* buf, int len, DWORD timeoutMs) {
  char* at = static_cast<char*>(buf);
  while (len > 0) {
    int got = 0;
    _Recv(at, len, got, timeoutMs);
    at += got;
    len -= got;
  }
}

void CSocketHelper::_Recv(void* buf, int len, int& received, DWORD timeoutMs) {
  received = 0;
  if (len <= 0) return;
  const int ready = WaitFor(_socket, POLLIN, timeoutMs);
  if (ready < 0) throw errno;
  if (ready == 0) throw 0;  // time-out
  ssize_t n;
  do {
    n = recv(_socket, buf, static_cast<size_t>(len), 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) throw errno;
  if (n == 0) throw 0;  // orderly close
  received = static_cast<int>(n);
}

void CSocketHelper::ReadUntil(QvString& text, const char* terminator, DWORD timeoutMs, size_t cap) {
  const size_t termLen = strlen(terminator);
  size_t read = 0;
  for (;;) {
    if (read >= cap) throw SOCK_ERR_TOO_LONG;
    char c;
    Recv(&c, 1, timeoutMs);
    ++read;
    if (c != '\0') text += c;
    if (text.size() >= termLen && memcmp(text.data() + text.size() - termLen, terminator, termLen) == 0) return;
  }
}

void CSocketHelper::ReadUntilClose(QvString& text, DWORD timeoutMs, size_t cap) {
  size_t read = 0;
  for (;;) {
    char c;
    try {
      Recv(&c, 1, timeoutMs);
    } catch (int) {
      return;
    }
    if (++read > cap) throw SOCK_ERR_TOO_LONG;
    text += c;
  }
}

void CNetHelper::ReadUntil(std::string& text, const char* terminator, DWORD timeoutMs, size_t cap) {
  QvString read(text);
  CSocketHelper::ReadUntil(read, terminator, timeoutMs, cap);
  text = read;
}

}  // namespace clientkit
