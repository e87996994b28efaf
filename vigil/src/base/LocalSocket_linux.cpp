#include "base/LocalSocket_linux.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include "base/QvAssert.h"

static_assert(sizeof(sockaddr_un::sun_path) == LOCAL_SOCKET_PATH_MAX + 1, "socket path room");

int LocalSocketListen(const char* path, int backlog) {
  if (path == nullptr || *path == '\0') {
    QV_ASSERT_FAILF("local socket without a path");
    return -1;
  }
  sockaddr_un addr;
  memset(&addr, 0, sizeof(addr));
  addr.sun_family = AF_UNIX;
  size_t len = strnlen(path, LOCAL_SOCKET_PATH_MAX);
  memcpy(addr.sun_path, path, len);

  int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) {
    QV_ASSERT_FAILF("socket errno=%d", errno);
    return -1;
  }
  // Only a socket left by an earlier run is removed; a file of another kind
  // at the path is somebody's data.
  struct stat st;
  if (lstat(addr.sun_path, &st) == 0 && S_ISSOCK(st.st_mode)) unlink(addr.sun_path);

  socklen_t addrLen = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + len);
  if (bind(sock, reinterpret_cast<sockaddr*>(&addr), addrLen) != 0) {
    QV_ASSERT_FAILF("bind %s errno=%d", addr.sun_path, errno);
    close(sock);
    return -1;
  }
  // Nobody can connect before listen, so the mode is set in time.
  if (chmod(addr.sun_path, S_IRUSR | S_IWUSR) != 0) {
    QV_ASSERT_FAILF("chmod %s errno=%d", addr.sun_path, errno);
    close(sock);
    unlink(addr.sun_path);
    return -1;
  }
  if (listen(sock, backlog) != 0) {
    QV_ASSERT_FAILF("listen %s errno=%d", addr.sun_path, errno);
    close(sock);
    unlink(addr.sun_path);
    return -1;
  }
  return sock;
}

LocalWaitResult LocalSocketWait(int sock, int wakeFd, DWORD timeoutMs) {
  pollfd fds[2];
  fds[0].fd = sock;
  fds[0].events = POLLIN;
  fds[0].revents = 0;
  fds[1].fd = wakeFd;
  fds[1].events = POLLIN;
  fds[1].revents = 0;
  int count = wakeFd >= 0 ? 2 : 1;
  int timeout = timeoutMs == INFINITE ? -1 : static_cast<int>(timeoutMs);
  int rc;
  do {
    rc = poll(fds, static_cast<nfds_t>(count), timeout);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) {
    QV_ASSERT_FAILF("poll errno=%d", errno);
    return LOCAL_WAIT_ERROR;
  }
  if (rc == 0) return LOCAL_WAIT_TIMEOUT;
  if (count == 2 && (fds[1].revents & POLLIN)) return LOCAL_WAIT_WOKEN;
  if (fds[0].revents & POLLNVAL) {
    QV_ASSERT_FAILF("poll on a closed socket");
    return LOCAL_WAIT_ERROR;
  }
  // A hang-up still leaves data to read; the read then sees the end.
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) return LOCAL_WAIT_READY;
  return LOCAL_WAIT_NOT_READY;
}

int LocalSocketException(int sock) {
  pollfd fd;
  fd.fd = sock;
  fd.events = POLLPRI;
  fd.revents = 0;
  int rc;
  do {
    rc = poll(&fd, 1, 0);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return -1;
  if (fd.revents & POLLNVAL) return -1;
  return (fd.revents & POLLPRI) ? 1 : 0;
}

int LocalSocketAccept(int sock) {
  int conn;
  do {
    conn = accept4(sock, nullptr, nullptr, SOCK_CLOEXEC);
  } while (conn < 0 && errno == EINTR);
  if (conn < 0) QV_ASSERT_FAILF("accept errno=%d", errno);
  return conn;
}

int LocalSocketRecv(int sock, char* buf, int len) {
  ssize_t n;
  do {
    n = recv(sock, buf, static_cast<size_t>(len), 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    QV_ASSERT_FAILF("recv errno=%d", errno);
    return -1;
  }
  return static_cast<int>(n);
}

BOOL LocalSocketSendAll(int sock, const char* data, int len) {
  int sent = 0;
  while (sent < len) {
    ssize_t n = send(sock, data + sent, static_cast<size_t>(len - sent), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      QV_ASSERT_FAILF("send errno=%d", errno);
      return FALSE;
    }
    sent += static_cast<int>(n);
  }
  return TRUE;
}

void LocalSocketClose(int sock) {
  if (sock < 0) return;
  shutdown(sock, SHUT_RDWR);
  close(sock);
}

int LocalWakeCreate() {
  int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) QV_ASSERT_FAILF("eventfd errno=%d", errno);
  return fd;
}

void LocalWakeSignal(int wakeFd) {
  if (wakeFd < 0) return;
  uint64_t one = 1;
  ssize_t n;
  do {
    n = write(wakeFd, &one, sizeof(one));
  } while (n < 0 && errno == EINTR);
}

void LocalWakeClose(int wakeFd) {
  if (wakeFd >= 0) close(wakeFd);
}
