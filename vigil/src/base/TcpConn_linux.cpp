/*
 * Wraps the IPv4 TCP socket calls so that a failure comes back as a return value with errno still
 * describing it. A client takes a descriptor from TcpConnSocket, starts TcpConnConnect, waits for
 * writability with TcpConnWait, asks TcpConnException whether the attempt failed, and then moves
 * bytes. A data connection goes through TcpConnListen, TcpConnLocalAddr to learn the port, and
 * TcpConnAccept. Nothing is remembered between calls.
 */
#include "base/TcpConn_linux.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int TcpConnSocket(BOOL nonBlocking) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
  if (fd < 0) return -1;
  const int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
    // close may overwrite errno, so the reason for the failure is kept across it.
    const int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

int TcpConnConnect(int fd, uint32_t addr, int port) {
  sockaddr_in sin;
  memset(&sin, 0, sizeof(sin));
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = addr;
  sin.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) == 0) return 0;
  return errno == EINPROGRESS ? 1 : -1;
}

TcpWaitResult TcpConnWait(int fd, BOOL read, BOOL write, int timeoutMs) {
  pollfd p;
  p.fd = fd;
  p.events = static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0));
  p.revents = 0;
  // poll takes a negative time-out as a wait without end, so one is turned into a plain test here.
  const int rc = poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
  if (rc < 0) return errno == EINTR ? TCP_WAIT_INTERRUPTED : TCP_WAIT_ERROR;
  if (rc == 0) return TCP_WAIT_TIMEOUT;
  // poll counts a closed descriptor as a result, not a failure. POLLERR and POLLHUP are reported
  // unasked and pass as ready, so the next read or write shows them.
  if (p.revents & POLLNVAL) {
    errno = EBADF;
    return TCP_WAIT_ERROR;
  }
  return TCP_WAIT_READY;
}

int TcpConnException(int fd) {
  if (fd < 0) return 1;
  for (int i = 0; i < 3; ++i) {
    pollfd p;
    p.fd = fd;
    p.events = POLLPRI;
    p.revents = 0;
    const int rc = poll(&p, 1, 0);
    // Only an interrupted poll goes round again; every other outcome returns in its first turn.
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return 1;
    if (p.revents & POLLERR) {
      // The pending error becomes errno for the caller's message.
      int err = 0;
      socklen_t len = sizeof(err);
      // Reading SO_ERROR also clears it, so a second call may no longer find the same error.
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err != 0) errno = err;
      return 1;
    }
    if (p.revents & POLLNVAL) {
      errno = EBADF;
      return 1;
    }
    return (p.revents & POLLPRI) ? 1 : 0;
  }
  return 1;
}

long TcpConnRead(int fd, void* buf, size_t n) { return static_cast<long>(recv(fd, buf, n, 0)); }

long TcpConnWrite(int fd, const void* buf, size_t n) { return static_cast<long>(send(fd, buf, n, MSG_NOSIGNAL)); }

long TcpConnReadNoWait(int fd, void* buf, size_t n) { return static_cast<long>(recv(fd, buf, n, MSG_DONTWAIT)); }

long TcpConnWriteVNoWait(int fd, const iovec* pieces, int count) {
  msghdr msg{};
  msg.msg_iov = const_cast<iovec*>(pieces);
  msg.msg_iovlen = count > 0 ? static_cast<size_t>(count) : 0;
  return static_cast<long>(sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT));
}

BOOL TcpConnLocalAddr(int fd, uint32_t* addr, int* port) {
  sockaddr_in sin;
  socklen_t len = sizeof(sin);
  // The family is tested before the address is used; on failure *addr and *port stay as they were.
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len) != 0 || sin.sin_family != AF_INET) return FALSE;
  if (addr) *addr = sin.sin_addr.s_addr;
  if (port) *port = ntohs(sin.sin_port);
  return TRUE;
}

BOOL TcpConnPeerAddr(int fd, uint32_t* addr, int* port) {
  sockaddr_in sin;
  socklen_t len = sizeof(sin);
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&sin), &len) != 0 || sin.sin_family != AF_INET) return FALSE;
  if (addr) *addr = sin.sin_addr.s_addr;
  if (port) *port = ntohs(sin.sin_port);
  return TRUE;
}

BOOL TcpConnNoLinger(int fd) {
  linger l;
  l.l_onoff = 0;
  l.l_linger = 0;
  return setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l)) == 0;
}

int TcpConnListen(uint32_t addr, int backlog) {
  const int fd = TcpConnSocket(FALSE);
  if (fd < 0) return -1;
  sockaddr_in sin;
  memset(&sin, 0, sizeof(sin));
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = addr;
  sin.sin_port = 0;
  // The chain stops at the first call that fails, so errno belongs to that call.
  if (!TcpConnNoLinger(fd) || bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) != 0 ||
      listen(fd, backlog) != 0) {
    const int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

int TcpConnAccept(int fd) {
  int conn;
  do {
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so it is
    // asked for here. The listener from TcpConnListen is itself blocking, so this call waits until
    // a client comes.
    conn = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  } while (conn < 0 && errno == EINTR);
  return conn;
}

void TcpConnShutdown(int fd) {
  if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

void TcpConnShutdownClose(int fd) {
  if (fd < 0) return;
  // The shutdown ends the connection even when a duplicate of the descriptor is still open; close
  // alone would only drop this one.
  shutdown(fd, SHUT_RDWR);
  close(fd);
}

void TcpConnClose(int fd) {
  if (fd >= 0) close(fd);
}
