/*
 * Wraps Linux IPv4 socket calls for UDP, multicast and TCP. Failures that pass through Fail or Ok
 * copy errno into a per-thread variable, which NetLastError returns, so later library calls cannot
 * disturb it. Success does not clear that variable, so it is meaningful only straight after a call
 * that recorded a failure. Addresses stay in network byte order throughout, while ports are in
 * host order for callers and are converted on the way in and out.
 */
#include "base/UdpSocket_linux.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// One per thread, so a failure on one thread cannot replace the error another is about to read.
thread_local int t_lastError = 0;

int Fail() {
  t_lastError = errno;
  return -1;
}

bool Ok(int rc) {
  if (rc < 0) {
    t_lastError = errno;
    return false;
  }
  return true;
}

sockaddr_in MakeAddr(uint32_t addr, uint16_t port) {
  sockaddr_in sa;
  memset(&sa, 0, sizeof(sa));
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = addr;
  sa.sin_port = htons(port);
  return sa;
}

// Returns 1 when poll reports something, 0 on time-out, -1 on failure, a signal included. Any
// negative timeoutMs waits without end. An error or hang-up also gives 1, and the read or write
// that follows reveals it.
int WaitFor(int sock, short events, int timeoutMs) {
  pollfd p;
  p.fd = sock;
  p.events = events;
  p.revents = 0;
  int rc = poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
  if (rc < 0) return Fail();
  return rc > 0 ? 1 : 0;
}

int Receive(int sock, void* buf, unsigned size, uint32_t* fromAddr, uint16_t* fromPort, int flags) {
  sockaddr_in from;
  // Zeroed because a connected TCP socket does not fill in the sender; the caller then gets
  // address 0 and port 0.
  memset(&from, 0, sizeof(from));
  socklen_t len = sizeof(from);
  ssize_t n = recvfrom(sock, buf, size, flags, reinterpret_cast<sockaddr*>(&from), &len);
  if (n < 0) return Fail();
  if (fromAddr) *fromAddr = from.sin_addr.s_addr;
  if (fromPort) *fromPort = ntohs(from.sin_port);
  // For UDP, 0 is an empty datagram and not an end of data, and a datagram longer than size is cut
  // to size with the rest lost.
  return static_cast<int>(n);
}

}  // namespace

const int kNetErrInterrupted = EINTR;
// On Linux EWOULDBLOCK has the same value, so this also matches a receive that ran into the
// NetSetReceiveWait time-out.
const int kNetErrAgain = EAGAIN;
const int kNetErrConnRefused = ECONNREFUSED;
const int kNetErrHostUnreachable = EHOSTUNREACH;
const int kNetErrInProgress = EINPROGRESS;

int NetLastError() { return t_lastError; }

const char* NetErrorText(int err) { return strerror(err); }

int NetUdpSocket() {
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  return s < 0 ? Fail() : s;
}

int NetTcpSocket() {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return s < 0 ? Fail() : s;
}

void NetClose(int sock) {
  if (sock >= 0) close(sock);
}

bool NetSetReuseAddress(int sock, bool on) {
  int v = on ? 1 : 0;
  return Ok(setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &v, sizeof(v)));
}

bool NetSetMulticastLoop(int sock, bool on) {
  unsigned char v = on ? 1 : 0;
  return Ok(setsockopt(sock, IPPROTO_IP, IP_MULTICAST_LOOP, &v, sizeof(v)));
}

bool NetSetMulticastInterface(int sock, uint32_t ifAddr) {
  in_addr a;
  a.s_addr = ifAddr;
  return Ok(setsockopt(sock, IPPROTO_IP, IP_MULTICAST_IF, &a, sizeof(a)));
}

bool NetSetMulticastTtl(int sock, uint8_t ttl) {
  unsigned char v = ttl;
  return Ok(setsockopt(sock, IPPROTO_IP, IP_MULTICAST_TTL, &v, sizeof(v)));
}

bool NetSetNonBlocking(int sock) {
  // The present flags are read first so that setting O_NONBLOCK leaves the others as they are.
  int flags = fcntl(sock, F_GETFL, 0);
  if (flags < 0) return Ok(flags);
  return Ok(fcntl(sock, F_SETFL, flags | O_NONBLOCK));
}

bool NetSetReceiveWait(int sock, int timeoutMs) {
  timeval tv{};
  // For example, 1500 ms becomes 1 s and 500000 microseconds.
  tv.tv_sec = timeoutMs / 1000;
  tv.tv_usec = (timeoutMs % 1000) * 1000;
  // A zero time-out would mean waiting for ever to the kernel, so zero and below are refused,
  // without recording an error.
  if (timeoutMs <= 0 || !Ok(setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)))) return false;
  int flags = fcntl(sock, F_GETFL, 0);
  if (flags < 0) return Ok(flags);
  // The receive time-out has an effect only on a blocking socket, so O_NONBLOCK is taken off.
  return Ok(fcntl(sock, F_SETFL, flags & ~O_NONBLOCK));
}

bool NetBind(int sock, uint32_t addr, uint16_t port) {
  sockaddr_in sa = MakeAddr(addr, port);
  return Ok(bind(sock, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)));
}

uint16_t NetLocalPort(int sock) {
  sockaddr_in sa;
  socklen_t len = sizeof(sa);
  // 0 is the answer both on failure and for a socket that has no port yet.
  if (!Ok(getsockname(sock, reinterpret_cast<sockaddr*>(&sa), &len))) return 0;
  return ntohs(sa.sin_port);
}

namespace {
unsigned GetBuf(int sock, int opt) {
  int v = 0;
  socklen_t len = sizeof(v);
  if (!Ok(getsockopt(sock, SOL_SOCKET, opt, &v, &len))) return 0;
  return v < 0 ? 0 : static_cast<unsigned>(v);
}
}  // namespace

unsigned NetReceiveBufferSize(int sock) { return GetBuf(sock, SO_RCVBUF); }
unsigned NetSendBufferSize(int sock) { return GetBuf(sock, SO_SNDBUF); }

unsigned NetSetReceiveBuffer(int sock, unsigned size) {
  int v = static_cast<int>(size);
  // The FORCE option may exceed the system's limit but needs a privilege; without it the plain
  // option is used, which the kernel caps. Neither result is reported, so the size read back tells
  // what was granted. Linux doubles the request for its own overhead: 65536 granted in full reads
  // back as 131072.
  if (setsockopt(sock, SOL_SOCKET, SO_RCVBUFFORCE, &v, sizeof(v)) < 0) {
    setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &v, sizeof(v));
  }
  return NetReceiveBufferSize(sock);
}

unsigned NetSetSendBuffer(int sock, unsigned size) {
  int v = static_cast<int>(size);
  // Works as in NetSetReceiveBuffer, under the system's limit for send buffers.
  if (setsockopt(sock, SOL_SOCKET, SO_SNDBUFFORCE, &v, sizeof(v)) < 0) {
    setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &v, sizeof(v));
  }
  return NetSendBufferSize(sock);
}

bool NetSetBroadcast(int sock, bool on) {
  int v = on ? 1 : 0;
  return Ok(setsockopt(sock, SOL_SOCKET, SO_BROADCAST, &v, sizeof(v)));
}

bool NetBindToDevice(int sock, const char* device) {
  if (device == nullptr) return false;
  return Ok(setsockopt(sock, SOL_SOCKET, SO_BINDTODEVICE, device, static_cast<socklen_t>(strlen(device) + 1)));
}

bool NetShutdown(int sock) { return Ok(shutdown(sock, SHUT_RDWR)); }

// The membership belongs to the socket, so closing the socket ends it even without NetLeaveGroup.
bool NetJoinGroup(int sock, uint32_t group, uint32_t ifAddr) {
  ip_mreq m;
  m.imr_multiaddr.s_addr = group;
  m.imr_interface.s_addr = ifAddr;
  return Ok(setsockopt(sock, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof(m)));
}

bool NetLeaveGroup(int sock, uint32_t group, uint32_t ifAddr) {
  ip_mreq m;
  m.imr_multiaddr.s_addr = group;
  m.imr_interface.s_addr = ifAddr;
  return Ok(setsockopt(sock, IPPROTO_IP, IP_DROP_MEMBERSHIP, &m, sizeof(m)));
}

// Admits datagrams to the group from this source only; further calls with other sources add to the
// set.
bool NetJoinSourceGroup(int sock, uint32_t group, uint32_t source, uint32_t ifAddr) {
  ip_mreq_source m;
  m.imr_multiaddr.s_addr = group;
  m.imr_sourceaddr.s_addr = source;
  m.imr_interface.s_addr = ifAddr;
  return Ok(setsockopt(sock, IPPROTO_IP, IP_ADD_SOURCE_MEMBERSHIP, &m, sizeof(m)));
}

bool NetLeaveSourceGroup(int sock, uint32_t group, uint32_t source, uint32_t ifAddr) {
  ip_mreq_source m;
  m.imr_multiaddr.s_addr = group;
  m.imr_sourceaddr.s_addr = source;
  m.imr_interface.s_addr = ifAddr;
  return Ok(setsockopt(sock, IPPROTO_IP, IP_DROP_SOURCE_MEMBERSHIP, &m, sizeof(m)));
}

int NetWaitReadable(int sock, int timeoutMs) { return WaitFor(sock, POLLIN, timeoutMs); }
int NetWaitReadableAny(const int* socks, bool* ready, int count, int timeoutMs) {
  pollfd p[8];
  if (socks == nullptr || ready == nullptr || count < 0 || count > 8) return -1;
  for (int i = 0; i < count; ++i) {
    p[i].fd = socks[i];  // poll skips a negative descriptor
    p[i].events = POLLIN;
    p[i].revents = 0;
    ready[i] = false;
  }
  int rc = poll(p, static_cast<nfds_t>(count), timeoutMs);
  if (rc < 0) return Fail();
  // Errors and hang-ups count as ready too, so the caller's read meets them. When poll fails, the
  // flags all stay false.
  for (int i = 0; i < count; ++i) ready[i] = p[i].fd >= 0 && p[i].revents != 0;
  return rc;
}

int NetWaitWritable(int sock, int timeoutMs) { return WaitFor(sock, POLLOUT, timeoutMs); }

int NetPollException(int sock) {
  pollfd p;
  p.fd = sock;
  p.events = POLLPRI;
  p.revents = 0;
  int rc = poll(&p, 1, 0);
  if (rc < 0) return Fail();
  // POLLERR and POLLNVAL arrive without being asked for. The pending error is not consumed, so
  // NetSocketError can still fetch it.
  return (p.revents & (POLLPRI | POLLERR | POLLNVAL)) ? 1 : 0;
}

int NetRecvFrom(int sock, void* buf, unsigned size, uint32_t* fromAddr, uint16_t* fromPort) {
  return Receive(sock, buf, size, fromAddr, fromPort, 0);
}

int NetRecvNow(int sock, void* buf, unsigned size, uint32_t* fromAddr, uint16_t* fromPort) {
  return Receive(sock, buf, size, fromAddr, fromPort, MSG_DONTWAIT);
}

bool NetAckNow(int sock) {
  // Linux does not keep quick acknowledgement on permanently, so a caller that relies on it has to
  // ask again. A failure here leaves NetLastError unchanged.
  const int one = 1;
  return setsockopt(sock, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof(one)) == 0;
}

int NetRecvBatch(int sock, NetDatagram* batch, unsigned count) {
  if (count > kNetMaxBatch) count = kNetMaxBatch;
  if (count == 0) return 0;
  mmsghdr msgs[kNetMaxBatch];
  iovec iov[kNetMaxBatch];
  sockaddr_in from[kNetMaxBatch];
  for (unsigned i = 0; i < count; ++i) {
    iov[i].iov_base = batch[i].buf;
    iov[i].iov_len = batch[i].size;
    // Clearing the header leaves no control buffer, so the kernel stores no ancillary data.
    memset(&msgs[i], 0, sizeof(msgs[i]));
    msgs[i].msg_hdr.msg_name = &from[i];
    msgs[i].msg_hdr.msg_namelen = sizeof(from[i]);
    msgs[i].msg_hdr.msg_iov = &iov[i];
    msgs[i].msg_hdr.msg_iovlen = 1;
  }
  // Takes what is already queued, up to count datagrams, in one system call. An empty queue gives
  // -1 with kNetErrAgain, not 0.
  int n = recvmmsg(sock, msgs, count, MSG_DONTWAIT, nullptr);
  if (n < 0) return Fail();
  // Only the first n entries are written; the rest of batch keeps its former contents.
  for (int i = 0; i < n; ++i) {
    batch[i].length = msgs[i].msg_len;
    batch[i].fromAddr = from[i].sin_addr.s_addr;
    batch[i].fromPort = ntohs(from[i].sin_port);
  }
  return n;
}

int NetSendTo(int sock, const void* buf, unsigned size, uint32_t addr, uint16_t port) {
  sockaddr_in sa = MakeAddr(addr, port);
  ssize_t n = sendto(sock, buf, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
  return n < 0 ? Fail() : static_cast<int>(n);
}

int NetSend(int sock, const void* buf, unsigned size) {
  ssize_t n = send(sock, buf, size, MSG_NOSIGNAL);
  return n < 0 ? Fail() : static_cast<int>(n);
}

int NetSendNow(int sock, const void* buf, unsigned size) {
  ssize_t n = send(sock, buf, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  return n < 0 ? Fail() : static_cast<int>(n);
}

// For UDP this only fixes the peer that NetSend writes to. A non-blocking TCP socket usually gives
// -1 with kNetErrInProgress; NetWaitWritable and then NetSocketError tell how the attempt ended.
int NetConnect(int sock, uint32_t addr, uint16_t port) {
  sockaddr_in sa = MakeAddr(addr, port);
  return connect(sock, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) < 0 ? Fail() : 0;
}

int NetSocketError(int sock) {
  int err = 0;
  socklen_t len = sizeof(err);
  // Reading the pending error clears it. 0 means there was none, and -1 that it could not be read.
  if (!Ok(getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len))) return -1;
  return err;
}

bool NetIsMulticast(uint32_t addr) { return (ntohl(addr) & 0xF0000000u) == 0xE0000000u; }

bool NetParseIPv4(const char* text, uint32_t* addr) {
  if (text == nullptr) return false;
  in_addr a;
  // inet_pton wants all four decimal parts, so "10.1" is refused, and *addr is then left alone.
  if (inet_pton(AF_INET, text, &a) != 1) return false;
  *addr = a.s_addr;
  return true;
}

void NetFormatIPv4(uint32_t addr, char* buf) {
  in_addr a;
  a.s_addr = addr;
  if (inet_ntop(AF_INET, &a, buf, 16) == nullptr) buf[0] = '\0';
}

uint32_t NetHostToNet32(uint32_t v) { return htonl(v); }
uint32_t NetNetToHost32(uint32_t v) { return ntohl(v); }
uint16_t NetHostToNet16(uint16_t v) { return htons(v); }
uint16_t NetNetToHost16(uint16_t v) { return ntohs(v); }

bool NetHostName(char* buf, unsigned size) {
  if (buf == nullptr || size == 0) return false;
  if (gethostname(buf, size) < 0) {
    buf[0] = '\0';
    return false;
  }
  // A name that just fills the buffer may come without a terminator, so the last byte is set in
  // any case.
  buf[size - 1] = '\0';
  return true;
}
