/*
 * Gives the fake cameras their loopback sockets: TCP connections served on a thread each, and a
 * UDP endpoint that tells when a datagram arrived. The accept loop wraps an accepted socket in a
 * CFakeConn, keeps it in a shared list and hands it to the serve function on a new thread. TCP
 * waits are cut into short slices that look at an atomic stop flag, so Stop can end threads held
 * up by a silent peer. Bytes read past a request head stay in the connection and are given out
 * before the socket is read again.
 */
#include "support/camkit/FakeNet.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace camkittest {

uint64_t NowMs() {
  static const auto start = std::chrono::steady_clock::now();
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

bool WaitUntil(const std::function<bool()>& cond, int ms) {
  uint64_t end = NowMs() + static_cast<uint64_t>(ms);
  while (!cond()) {
    if (NowMs() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Counts of 3, 5 and 5 read 200 ms apart return 5 after the second wait; a count that never
// settles gives the last value seen once the 10 s are over.
size_t SettledCount(const std::function<size_t()>& count) {
  size_t seen = count();
  const uint64_t end = NowMs() + 10000;
  while (NowMs() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const size_t now = count();
    if (now == seen) break;
    seen = now;
  }
  return seen;
}

namespace {

bool Bind(int fd, const char* address, int port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, address, &sa.sin_addr) != 1) return false;
  return bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0;
}

int LocalPort(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof(sa);
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  return ntohs(sa.sin_port);
}

// Polls in short slices so a stop is seen promptly.
bool WaitIn(int fd, int ms, const std::atomic<bool>& stopped) {
  uint64_t end = NowMs() + static_cast<uint64_t>(ms < 0 ? 0 : ms);
  for (;;) {
    if (stopped.load()) return false;
    uint64_t now = NowMs();
    if (now >= end) return false;
    uint64_t left = end - now;
    pollfd p{fd, POLLIN, 0};
    // Any event counts, a hang-up too: the receive that follows tells data from a close. With an
    // ms of 0 or less the deadline has already passed and the socket is not polled.
    int r = poll(&p, 1, static_cast<int>(left < 50 ? left : 50));
    if (r > 0) return true;
  }
}

// All of data to fd, in 50 ms slices so a stop is seen promptly.
bool SendAll(int fd, const void* data, size_t len, const std::atomic<bool>& stopped) {
  const char* p = static_cast<const char*>(data);
  size_t sent = 0;
  while (sent < len) {
    if (stopped.load()) return false;
    pollfd pw{fd, POLLOUT, 0};
    if (poll(&pw, 1, 50) <= 0) continue;
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE, which would
    // end the test process. MSG_DONTWAIT lets a nearly full socket buffer take a part, so the loop
    // gets back to the stop check.
    ssize_t n = send(fd, p + sent, len - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// Takes ownership of fd, which the destructor closes. Without TCP_NODELAY the kernel may hold
// small writes back and join them, which would undo the pieces of Trickle.
CFakeConn::CFakeConn(int fd, int id) : m_fd(fd), m_id(id) {
  int one = 1;
  setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

CFakeConn::~CFakeConn() { close(m_fd); }

bool CFakeConn::Send(const void* data, size_t len) { return SendAll(m_fd, data, len, m_stopped); }

bool CFakeConn::Send(const std::string& text) { return Send(text.data(), text.size()); }

bool CFakeConn::Trickle(const std::string& text, size_t piece, int gapMs) {
  // A piece of 0 would never move the loop on. Ten bytes with piece 4 go out as 4, 4 and 2, with a
  // pause before the second and the third.
  if (piece == 0) piece = 1;
  for (size_t at = 0; at < text.size(); at += piece) {
    if (at > 0 && !Pause(gapMs)) return false;
    if (!Send(text.substr(at, piece))) return false;
  }
  return true;
}

bool CFakeConn::RecvSome(std::string* out, size_t max, int ms) {
  if (!m_pending.empty()) {
    size_t take = m_pending.size() < max ? m_pending.size() : max;
    out->append(m_pending, 0, take);
    m_pending.erase(0, take);
    return true;
  }
  if (!WaitIn(m_fd, ms, m_stopped)) return false;
  std::string buf(max, '\0');
  ssize_t n = recv(m_fd, &buf[0], max, MSG_DONTWAIT);
  if (n <= 0) return false;
  out->append(buf.data(), static_cast<size_t>(n));
  return true;
}

int CFakeConn::RecvAvailable(std::string* out, size_t max, int ms) {
  if (!m_pending.empty()) return RecvSome(out, max, ms) ? static_cast<int>(out->size()) : -1;
  if (!WaitIn(m_fd, ms, m_stopped)) return m_stopped.load() ? -1 : 0;
  std::string buf(max, '\0');
  ssize_t n = recv(m_fd, &buf[0], max, MSG_DONTWAIT);
  if (n <= 0) return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
  out->append(buf.data(), static_cast<size_t>(n));
  return static_cast<int>(n);
}

bool CFakeConn::RecvExact(std::string* out, size_t n, int ms) {
  uint64_t end = NowMs() + static_cast<uint64_t>(ms);
  // The target includes what *out already holds: with 4 bytes in it and n 10, reading goes on to
  // 14. On failure the bytes read so far stay in *out.
  size_t want = out->size() + n;
  while (out->size() < want) {
    uint64_t now = NowMs();
    if (now >= end) return false;
    if (!RecvSome(out, want - out->size(), static_cast<int>(end - now))) return false;
  }
  return true;
}

bool CFakeConn::RecvHead(std::string* out, int ms) {
  uint64_t end = NowMs() + static_cast<uint64_t>(ms);
  std::string text;
  for (;;) {
    size_t at = text.find("\r\n\r\n");
    size_t len = 4;
    size_t lf = text.find("\n\n");
    // The earlier of the two endings wins, so a body holding the other form is not taken for the
    // end of the head.
    if (lf != std::string::npos && (at == std::string::npos || lf < at)) {
      at = lf;
      len = 2;
    }
    if (at != std::string::npos) {
      // RecvSome may have taken only the first 4096 bytes of m_pending, so what is left of this
      // read goes in front of the rest to keep the stream in order.
      m_pending = text.substr(at + len) + m_pending;
      *out = text.substr(0, at + len);
      return true;
    }
    uint64_t now = NowMs();
    if (now >= end) return false;
    if (!RecvSome(&text, 4096, static_cast<int>(end - now))) return false;
  }
}

bool CFakeConn::Pause(int ms) {
  uint64_t end = NowMs() + static_cast<uint64_t>(ms < 0 ? 0 : ms);
  while (NowMs() < end) {
    if (m_stopped.load()) return false;
    uint64_t left = end - NowMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(left < 20 ? left : 20));
  }
  return !m_stopped.load();
}

bool CFakeConn::Relay(int port, const std::string& first) {
  int peer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (peer < 0) return false;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(peer, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
    close(peer);
    return false;
  }
  int one = 1;
  setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  // Bytes already taken off the client's socket would never show up in poll, so they are sent
  // before the copying starts.
  std::string opening = first + m_pending;
  m_pending.clear();
  bool open = SendAll(peer, opening.data(), opening.size(), m_stopped);
  std::string buf(65536, '\0');
  while (open && !m_stopped.load()) {
    pollfd p[2] = {{m_fd, POLLIN, 0}, {peer, POLLIN, 0}};
    if (poll(p, 2, 50) <= 0) continue;
    for (int i = 0; i < 2 && open; ++i) {
      if (p[i].revents == 0) continue;
      const int from = i == 0 ? m_fd : peer;
      const int to = i == 0 ? peer : m_fd;
      ssize_t n = recv(from, &buf[0], buf.size(), MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
      open = n > 0 && SendAll(to, buf.data(), static_cast<size_t>(n), m_stopped);
    }
  }
  close(peer);
  return true;
}

void CFakeConn::ShutdownSend() { shutdown(m_fd, SHUT_WR); }

// The flag is set before the shutdown, so a thread woken by it finds the connection stopped. The
// descriptor stays open until the destructor, so its number cannot be reused while the serving
// thread still works with it.
void CFakeConn::Stop() {
  m_stopped.store(true);
  shutdown(m_fd, SHUT_RDWR);
}

CFakeTcpServer::CFakeTcpServer(ServeFn serve, const char* address, int port) : m_serve(std::move(serve)) {
  m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  // A failed bind or listen starts no thread and leaves Port() at 0, which
  // CFakeFramedServer::Listening relies on.
  if (!Bind(m_listenFd, address, port) || listen(m_listenFd, 32) != 0) {
    close(m_listenFd);
    m_listenFd = -1;
    return;
  }
  m_port = LocalPort(m_listenFd);
  m_acceptThread = std::thread([this] { AcceptLoop(); });
}

CFakeTcpServer::~CFakeTcpServer() { Stop(); }

void CFakeTcpServer::AcceptLoop() {
  int nextId = 1;
  while (!m_stopping.load()) {
    pollfd p{m_listenFd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    m_accepted++;
    auto conn = std::make_shared<CFakeConn>(fd, nextId++);
    CMutexLock lock(m_mutex);
    // The flag may have been set while this connection was being accepted: it is then ended
    // unserved, though Accepted() already counts it.
    if (m_stopping.load()) {
      conn->Stop();
      continue;
    }
    m_conns.push_back(conn);
    m_threads.emplace_back([this, conn] {
      m_serve(*conn);
      // m_conns still holds the connection after the serve function returns, so its socket is not
      // closed yet: this call is what lets the client see the end.
      conn->Stop();
    });
  }
}

// The accept thread is joined before the descriptor is closed, so it never polls a closed or
// reused number. Connections already being served go on.
void CFakeTcpServer::CloseListener() {
  m_stopping.store(true);
  if (m_acceptThread.joinable()) m_acceptThread.join();
  if (m_listenFd >= 0) close(m_listenFd);
  m_listenFd = -1;
}

// The listener goes first, so no connection or thread can be added once the lists are walked. A
// serve function must not call this, as it would join its own thread.
void CFakeTcpServer::Stop() {
  CloseListener();
  std::vector<std::thread> threads;
  {
    CMutexLock lock(m_mutex);
    for (auto& c : m_conns) c->Stop();
    threads.swap(m_threads);
  }
  for (auto& t : threads) t.join();
  CMutexLock lock(m_mutex);
  m_conns.clear();
}

CFakeUdp::CFakeUdp(const char* address, int port) {
  m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof(one));
  if (!Bind(m_fd, address, port)) {
    close(m_fd);
    m_fd = -1;
    return;
  }
  m_port = LocalPort(m_fd);
}

CFakeUdp::~CFakeUdp() {
  if (m_fd >= 0) close(m_fd);
}

bool CFakeUdp::SendTo(const std::string& address, int port, const std::string& datagram) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) return false;
  return sendto(m_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) ==
         static_cast<ssize_t>(datagram.size());
}

bool CFakeUdp::Recv(std::string* datagram, int ms, int* fromPort, uint64_t* arrivedMs) {
  pollfd p{m_fd, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return false;
  char buf[65536];
  sockaddr_in sa{};
  iovec io{buf, sizeof(buf)};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
  msghdr msg{};
  msg.msg_name = &sa;
  msg.msg_namelen = sizeof(sa);
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof(control);
  ssize_t n = recvmsg(m_fd, &msg, 0);
  // A length of 0 is an empty datagram, not a close, so it counts as received.
  if (n < 0) return false;
  const uint64_t now = NowMs();
  datagram->assign(buf, static_cast<size_t>(n));
  if (fromPort != nullptr) *fromPort = ntohs(sa.sin_port);
  if (arrivedMs != nullptr) {
    *arrivedMs = now;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
      timespec stamp{}, real{};
      memcpy(&stamp, CMSG_DATA(c), sizeof(stamp));
      clock_gettime(CLOCK_REALTIME, &real);
      // The stamp is on the wall clock: its age, taken off now.
      const int64_t ageMs = (static_cast<int64_t>(real.tv_sec) - stamp.tv_sec) * 1000 +
                            (static_cast<int64_t>(real.tv_nsec) - stamp.tv_nsec) / 1000000;
      // A datagram stamped at 10.9 s and read at 12.1 s is 2000 - 800 = 1200 ms old; with now at
      // 5000 it arrived at 3800. If the wall clock was set back, or the age reaches past the start
      // of NowMs(), now is kept.
      if (ageMs > 0 && static_cast<uint64_t>(ageMs) < now) *arrivedMs = now - static_cast<uint64_t>(ageMs);
    }
  }
  return true;
}

}  // namespace camkittest
