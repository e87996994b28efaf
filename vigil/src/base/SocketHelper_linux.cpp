/*
 * Wraps one IPv4 socket for reads and sends with time limits, and picks option values out of
 * header text. The read functions all go through _Recv, which serves bytes from the chunk buffer
 * or does one recv after one wait; that wait is a poll, or the time-out of the receive itself once
 * ArmReceiveWait has set it. Sends all end in SendV. Errors travel as thrown ints, either
 * SOCK_ERR_ codes or errno values, and the reads that run to the end of the stream catch them as
 * the end. The header parsers use no socket.
 */
#include "base/SocketHelper_linux.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/NetResolve_linux.h"
#include "base/QvAssert.h"
#include "base/WaitCancel_linux.h"

namespace {

constexpr int kClosePieceSize = 128;
constexpr int kReadPieceSize = 256;
// The longest wait for room in the send buffer when no send time-out is set. It matters only where
// the send does not block in the kernel.
constexpr int kSendStallMs = 1000;

// Socket waits are real blocking waits: they use the system's monotonic clock.
uint64_t MonotonicNowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Fractions of a millisecond are cut: 5 s and 1999999 ns give 5001.
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// Values from INT_MAX up turn into -1, which poll takes as no bound; 3000 stays 3000.
int PollMs(DWORD ms) { return ms >= static_cast<DWORD>(INT_MAX) ? -1 : static_cast<int>(ms); }

// Waits for events on fd for at most ms (-1: no bound), resuming after
// signals with what is left. Returns poll's result and revents. The
// thread's wait cancel, once raised, ends the wait as a time-out (0).
int PollFor(int fd, short events, int ms, short* revents) {
  pollfd p[2] = {{fd, events, 0}, {QvThreadWaitCancelFd(), POLLIN, 0}};
  // A thread without a cancel descriptor hands poll only the first entry.
  const nfds_t count = p[1].fd >= 0 ? 2 : 1;
  uint64_t deadline = ms < 0 ? 0 : MonotonicNowMs() + static_cast<uint64_t>(ms);
  for (;;) {
    int rc = poll(p, count, ms);
    // Looked at before the socket, so a raised cancel wins over data that arrived at the same
    // moment.
    if (rc > 0 && (p[1].revents & POLLIN) != 0) {
      *revents = 0;
      return 0;
    }
    if (rc >= 0 || errno != EINTR) {
      *revents = p[0].revents;
      return rc;
    }
    if (ms >= 0) {
      uint64_t now = MonotonicNowMs();
      // The deadline is fixed at the start, so repeated signals cannot stretch the wait: 1000 ms
      // interrupted after 300 go on with 700.
      ms = now >= deadline ? 0 : static_cast<int>(deadline - now);
    }
  }
}

bool Resolve(LPCTSTR addr, int port, sockaddr_in& out) {
  memset(&out, 0, sizeof(out));
  out.sin_family = AF_INET;
  out.sin_port = htons(static_cast<uint16_t>(port));
  // These names mean this machine and never reach the resolver.
  if (addr == nullptr || addr[0] == '\0' || strcmp(addr, "localhost") == 0) {
    out.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return true;
  }
  uint32_t ip = 0;
  if (!NetResolveIPv4(addr, &ip)) return false;
  // Stored without htonl, so the resolver's result has to be in network byte order already.
  out.sin_addr.s_addr = ip;
  return true;
}

bool EndsWith(const QvString& str, const char* tail, size_t tailLen) {
  return str.size() >= tailLen && memcmp(str.data() + str.size() - tailLen, tail, tailLen) == 0;
}

// Lines may end in CRLF, a bare LF or a mix of both: "a: b\n\r\n" matches the last pattern.
bool EndsWithEmptyLine(const QvString& str) {
  return EndsWith(str, "\r\n\r\n", 4) || EndsWith(str, "\n\n", 2) || EndsWith(str, "\r\n\n", 3) ||
         EndsWith(str, "\n\r\n", 3);
}

// Appends a received piece as text: a zero byte ends what is taken of it.
void AppendText(QvString& str, const char* piece, int len) {
  const void* zero = memchr(piece, '\0', static_cast<size_t>(len));
  size_t take = zero ? static_cast<size_t>(static_cast<const char*>(zero) - piece) : static_cast<size_t>(len);
  str.append(piece, take);
}

}  // namespace

CSocketHelper::CSocketHelper(bool bChunkRead) : CSocketHelper(INVALID_SOCKET, bChunkRead) {}

// A handle passed in here stays the caller's: the destructor leaves it open unless Assign hands it
// over. An explicit Close closes it in either case.
CSocketHelper::CSocketHelper(SOCKET s, bool bChunkRead)
    : _bAutoClose(false),
      _bChunkRead(bChunkRead),
      _bTCP(true),
      _socket(s),
      _buffer{},
      _bufferPos(0),
      _bufferSize(0),
      _recvTimeout(SOCK_DEFAULT_RECV_TIMEOUT),
      _bDeadline(false),
      _deadlineMs(0),
      _sendTimeout(0),
      _bWaitInRecv(false),
      _waitFd(-1),
      _waitFdWasNonBlocking(false),
      _waitFdTimeoutMs(-1) {}

CSocketHelper::~CSocketHelper() {
  if (_socket != INVALID_SOCKET && _bAutoClose) close(static_cast<int>(_socket));
}

void CSocketHelper::Assign(SOCKET s) {
  // The remembered settings belong to the handle being replaced, so they are dropped without being
  // undone.
  ForgetReceiveWait(false);
  _socket = s;
  _bAutoClose = true;
}

void CSocketHelper::Delegate(SOCKET& s) {
  // Has to run while _socket still names the handle: it clears the receive time-out and brings
  // back non-blocking mode if that was taken away. The object keeps the number but no longer
  // closes it on destruction.
  ForgetReceiveWait(true);
  s = _socket;
  _bAutoClose = false;
}

void CSocketHelper::Close() {
  if (_socket == INVALID_SOCKET) return;
  int fd = static_cast<int>(_socket);
  // The system may give the same number to the next socket. A _waitFd kept past this point would
  // match it, and the new handle would be taken for one already prepared.
  ForgetReceiveWait(false);
  _socket = INVALID_SOCKET;
  // shutdown ends the connection itself, so a thread blocked in a receive on it returns; close
  // alone would not wake that thread.
  shutdown(fd, SHUT_RDWR);
  if (close(fd) != 0 && errno != EBADF) QV_ASSERT_FAILF("close errno=%d", errno);
}

void CSocketHelper::Shutdown() {
  // Read once, so the test and the call use the same value. The handle stays open and _socket
  // stays set, which leaves the closing to the owner.
  const SOCKET s = _socket;
  if (s != INVALID_SOCKET) shutdown(static_cast<int>(s), SHUT_RDWR);
}

bool CSocketHelper::SetSocketOption(int optName, const void* optVal, int optValSize) {
  return setsockopt(static_cast<int>(_socket), SOL_SOCKET, optName, optVal, static_cast<socklen_t>(optValSize)) == 0;
}

void CSocketHelper::SetReadDeadline(DWORD ms) {
  _bDeadline = true;
  // An absolute time that bounds all later reads together, whereas _recvTimeout starts anew with
  // each wait. With 5000 set, ten reads share the same five seconds.
  _deadlineMs = MonotonicNowMs() + ms;
}

void CSocketHelper::Open(LPCTSTR addr, int port, DWORD dwTimeout, bool fTCP, const char* bindDev) {
  if (_socket != INVALID_SOCKET) {
    QV_ASSERT_FAIL();
    return;
  }
  // Close-on-exec: the daemon runs helper commands, which must not inherit
  // camera connections.
  int fd = socket(AF_INET, (fTCP ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, fTCP ? IPPROTO_TCP : IPPROTO_UDP);
  if (fd < 0) return;
  if (bindDev != nullptr &&
      setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, bindDev, static_cast<socklen_t>(strnlen(bindDev, IFNAMSIZ))) != 0) {
    QV_ASSERT_FAILF("bind to device %.16s errno=%d", bindDev, errno);
  }
  sockaddr_in sa;
  if (!Resolve(addr, port, sa)) {
    close(fd);
    return;
  }
  // With a time-out the connect returns EINPROGRESS at once and the poll below bounds it; the
  // socket then stays non-blocking. With 0 the connect blocks as long as the system lets it.
  if (dwTimeout != 0) {
    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
  bool connected = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0) {
    connected = true;
  } else if (errno == EINPROGRESS) {
    short revents = 0;
    int rc = PollFor(fd, POLLOUT, PollMs(dwTimeout), &revents);
    int err = 0;
    socklen_t errLen = sizeof(err);
    // Writable does not yet mean connected, since a refused attempt ends the poll too. SO_ERROR
    // holds the outcome, 0 for success.
    connected =
        rc > 0 && (revents & POLLOUT) != 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen) == 0 && err == 0;
  }
  if (!connected) {
    close(fd);
    return;
  }
  // Small requests go out at once instead of waiting for earlier data to be acknowledged.
  if (fTCP) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  }
  ForgetReceiveWait(false);
  _socket = static_cast<SOCKET>(fd);
  _bAutoClose = true;
  _bTCP = fTCP;
  // Bytes left over from an earlier connection must not be read as the start of this one.
  _bufferPos = _bufferSize = 0;
}

bool CSocketHelper::Listen(int port, int maxUser) {
  if (_socket != INVALID_SOCKET) {
    QV_ASSERT_FAIL();
    return false;
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return false;
  int one = 1;
  // Lets a restarted listener bind while old connections of the port are still in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  sa.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 || listen(fd, maxUser) != 0) {
    close(fd);
    return false;
  }
  ForgetReceiveWait(false);
  _socket = static_cast<SOCKET>(fd);
  _bAutoClose = true;
  _bTCP = true;
  return true;
}

void CSocketHelper::GetPeerAddress(QvString& addr) {
  sockaddr_in sa{};
  socklen_t len = sizeof(sa);
  if (_socket == INVALID_SOCKET ||
      getpeername(static_cast<int>(_socket), reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET) {
    // Stands for an unknown peer, so addr is well formed even when there is no connection or it is
    // not IPv4.
    addr = "255.255.255.255";
    return;
  }
  // In host order the first number sits in the top byte, so shifts by 24, 16, 8 and 0 give the
  // four in written order.
  uint32_t ip = ntohl(sa.sin_addr.s_addr);
  addr.Format("%u.%u.%u.%u", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
}

bool CSocketHelper::ReadSelect(DWORD time, fd_set* /*pFdSet*/) {
  if (_socket == INVALID_SOCKET) return false;
  short revents = 0;
  // A hang-up or an error counts as well: true means that the next receive will not block, not
  // that there is data.
  return PollFor(static_cast<int>(_socket), POLLIN, PollMs(time), &revents) > 0;
}

namespace {

// The socket's state bits (0 on a failed poll); waits at most ms for one of
// events, a hang-up or an error.
short PollNow(SOCKET s, short events, int ms) {
  // Unlike PollFor, this starts over with the full ms after a signal and does not watch the wait
  // cancel. Its callers wait 5 ms at most.
  pollfd p{static_cast<int>(s), events, 0};
  int rc = 0;
  do rc = poll(&p, 1, ms);
  while (rc < 0 && errno == EINTR);
  return rc > 0 ? p.revents : 0;
}

}  // namespace

bool CSocketHelper::PeerEnded() {
  if (_socket == INVALID_SOCKET) return false;
  // poll reports these two without being asked for them. A peer that only closed its sending half
  // does not count as ended.
  return (PollNow(_socket, POLLIN, 0) & (POLLHUP | POLLERR)) != 0;
}

bool CSocketHelper::PeerLeftAfterReply(int ms) {
  if (_socket == INVALID_SOCKET) return false;
  const uint64_t deadline = MonotonicNowMs() + static_cast<uint64_t>(ms < 0 ? 0 : ms);
  short state = PollNow(_socket, POLLRDHUP, 0);
  // Without any sign of closing the answer comes at once, and no time is spent waiting.
  if ((state & (POLLRDHUP | POLLHUP | POLLERR)) == 0) return false;
  for (;;) {
    if ((state & (POLLHUP | POLLERR)) != 0) return true;
    // Written but not yet acknowledged; a peer that closed never takes it.
    int queued = 0;
    // An empty queue means that the peer's system acknowledged the whole reply, so a half-closed
    // peer is still taken as present. A failed query gives the same answer.
    if (ioctl(_socket, SIOCOUTQ, &queued) != 0 || queued == 0) return false;
    const uint64_t now = MonotonicNowMs();
    if (now >= deadline) return false;
    // No event wakes on an acknowledgement: looked at again in a while, a
    // reset wakes at once.
    state = PollNow(_socket, 0, static_cast<int>(std::min<uint64_t>(deadline - now, 5)));
  }
}

bool CSocketHelper::ReadDeadlinePassed() const { return _bDeadline && MonotonicNowMs() >= _deadlineMs; }

// Gives the shorter of the receive time-out and what is left before the deadline: 3000 with 1200
// left gives 1200, and so does an unbounded time-out. A passed deadline throws before any wait,
// even if bytes are already there.
int CSocketHelper::NextWaitMs() {
  int wait = PollMs(_recvTimeout);
  if (!_bDeadline) return wait;
  uint64_t now = MonotonicNowMs();
  if (now >= _deadlineMs) throw SOCK_ERR_TIMEOUT;
  uint64_t left = _deadlineMs - now;
  if (wait < 0 || static_cast<uint64_t>(wait) > left) wait = static_cast<int>(left);
  return wait;
}

// A blocked recv cannot watch the cancel descriptor, so a thread that has one keeps to the poll.
bool CSocketHelper::WaitsInReceive() const { return _bWaitInRecv && QvThreadWaitCancelFd() < 0; }

// Prepares the handle so that recv does the waiting, which saves a poll per read. Returns -2 when
// the caller has to poll instead, 0 for a receive that must not wait, -1 for no bound, otherwise
// the milliseconds. Blocking mode is set once per handle and the time-out only when it changes, so
// repeated reads with an equal wait need no further calls.
int CSocketHelper::ArmReceiveWait() {
  const SOCKET s = _socket;
  if (s == INVALID_SOCKET || !WaitsInReceive()) return -2;
  const int fd = static_cast<int>(s);
  if (_waitFd != fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ((flags & O_NONBLOCK) != 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) return -2;
    _waitFd = fd;
    _waitFdWasNonBlocking = (flags & O_NONBLOCK) != 0;
    _waitFdTimeoutMs = -3;  // whatever the handle came with: set it
  }
  const int wait = NextWaitMs();
  // A wait of 0 is a receive that does not wait (a time-out of 0 would be
  // none at all).
  if (wait != 0 && wait != _waitFdTimeoutMs) {
    timeval tv{};
    // For -1 the zeroed value stays, which SO_RCVTIMEO takes as no time-out. 2500 becomes 2 s and
    // 500000 microseconds.
    if (wait > 0) {
      tv.tv_sec = wait / 1000;
      tv.tv_usec = (wait % 1000) * 1000;
    }
    if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)) != 0) return -2;
    _waitFdTimeoutMs = wait;
  }
  return wait;
}

void CSocketHelper::ForgetReceiveWait(bool restore) {
  if (_waitFd < 0) return;
  // Undone only while _socket is still the handle that was changed.
  if (restore && _waitFd == static_cast<int>(_socket)) {
    timeval none{};
    setsockopt(_waitFd, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof(none));
    if (_waitFdWasNonBlocking) {
      const int flags = fcntl(_waitFd, F_GETFL, 0);
      if (flags >= 0) fcntl(_waitFd, F_SETFL, flags | O_NONBLOCK);
    }
  }
  _waitFd = -1;
}

void CSocketHelper::WaitReadable() {
  if (_socket == INVALID_SOCKET) throw EBADF;
  short revents = 0;
  int rc = PollFor(static_cast<int>(_socket), POLLIN | POLLPRI, NextWaitMs(), &revents);
  if (rc < 0) throw errno;
  // A raised wait cancel ends up here too, because PollFor reports it as 0. Urgent data is treated
  // in the same way.
  if (rc == 0 || (revents & POLLPRI) != 0) throw SOCK_ERR_TIMEOUT;
  if ((revents & POLLNVAL) != 0) throw EBADF;
}

// Fills len bytes or throws, with two modes that differ in bReadOnce: without the chunk buffer it
// returns after the first piece, with it the whole length is still filled but read straight into
// buf. size_read is kept current after every piece, so a caller that catches the exception knows
// how much arrived.
void CSocketHelper::_Recv(char* buf, int len, int* size_read, bool bReadOnce) {
  if (size_read) *size_read = 0;
  int done = 0;
  auto delivered = [&](int n) {
    done += n;
    if (size_read) *size_read = done;
  };
  // One system receive after one wait (a poll, or the receive's own);
  // returns its count (> 0) or throws. A count of -1 means "try again"
  // (nothing there yet on a non-blocking socket, or a signal).
  auto receive = [&](char* into, int want, bool throwOnAgain) -> int {
    const int inReceive = ArmReceiveWait();
    if (inReceive == -2) WaitReadable();
    ssize_t n = recv(static_cast<int>(_socket), into, static_cast<size_t>(want), inReceive == 0 ? MSG_DONTWAIT : 0);
    if (n > 0) return static_cast<int>(n);
    // On a stream, a receive of 0 bytes is the peer's orderly close.
    if (n == 0) {
      _bufferPos = _bufferSize = 0;
      throw SOCK_ERR_PEER_CLOSED;
    }
    int err = errno;
    if (err == EINTR) return -1;
    if (err == EAGAIN || err == EWOULDBLOCK) {
      // The receive's own wait ran out.
      if (inReceive != -2) throw SOCK_ERR_TIMEOUT;
      // Only a read-once call without the chunk buffer passes this on; the others wait again, and
      // NextWaitMs checks the deadline anew.
      if (throwOnAgain) throw err;
      return -1;
    }
    throw err;
  };

  if (!_bChunkRead) {
    while (done < len) {
      int n = receive(buf + done, len - done, bReadOnce);
      if (n < 0) continue;
      delivered(n);
      if (bReadOnce) return;
    }
    return;
  }

  while (done < len) {
    // Buffered bytes go first, or the stream would get out of order. With 100 buffered and 150
    // wanted, 100 are copied here and the other 50 come from the socket.
    if (_bufferPos < _bufferSize) {
      int take = _bufferSize - _bufferPos;
      if (take > len - done) take = len - done;
      memcpy(buf + done, _buffer + _bufferPos, static_cast<size_t>(take));
      _bufferPos += take;
      delivered(take);
      continue;
    }
    if (bReadOnce) {
      // Whole frames of known length bypass the buffer.
      int n = receive(buf + done, len - done, false);
      if (n > 0) delivered(n);
    } else {
      // Asks for a full buffer however little is wanted, so reading character by character does
      // not cost a system call each. The next turn of the loop copies from it.
      int n = receive(_buffer, SOCK_CHUNK_BUFFER_SIZE, false);
      if (n > 0) {
        _bufferPos = 0;
        _bufferSize = n;
      }
    }
  }
}

char CSocketHelper::ReadChar() {
  char c = 0;
  _Recv(&c, 1, nullptr, false);
  return c;
}

void CSocketHelper::Read(QvString& str, int n, int* size_read) {
  char piece[kReadPieceSize];
  int total = 0;
  bool ended = false;
  while (!ended && total < n) {
    int want = n - total < kReadPieceSize ? n - total : kReadPieceSize;
    int got = 0;
    try {
      _Recv(piece, want, &got, false);
    } catch (int) {
      // Any read error ends the loop without being passed on; got still holds what came before it.
      ended = true;
    }
    // Counts received bytes, including a zero byte and what follows it in the piece, so it can
    // exceed what was added to str.
    total += got;
    AppendText(str, piece, got);
  }
  if (size_read) *size_read = total;
}

void CSocketHelper::ReadUntil(QvString& str, LPCTSTR eof, int max_size) {
  if (eof == nullptr || eof[0] == '\0') return;
  size_t eofLen = strlen(eof);
  char last = eof[eofLen - 1];
  char c = 0;
  // A string shorter than eof cannot end with it, so these characters need no comparison. Text
  // already in str is kept and counts.
  while (str.size() < eofLen) {
    c = ReadChar();
    str += c;
  }
  if (c == last && EndsWith(str, eof, eofLen)) return;
  for (;;) {
    c = ReadChar();
    str += c;
    // Tested before the match: with max_size 10, a marker completed in this loop by the 10th
    // character still throws.
    if (static_cast<int>(str.size()) >= max_size) throw SOCK_ERR_LIMIT;
    if (c == last && EndsWith(str, eof, eofLen)) return;
  }
}

void CSocketHelper::ReadUntilLFLF(QvString& str, int max_size, BOOL /*bTRACE*/) {
  for (;;) {
    char c = ReadChar();
    str += c;
    // The limit is tested before the end, so a block whose final line feed is
    // the max_size-th character fails.
    if (static_cast<int>(str.size()) >= max_size) throw SOCK_ERR_LIMIT;
    if (c == '\n' && EndsWithEmptyLine(str)) return;
  }
}

void CSocketHelper::ReadUntilClose(QvString& str, int max_size, int* received) {
  char piece[kClosePieceSize];
  int total = 0;
  if (received) *received = 0;
  for (;;) {
    int got = 0;
    bool ended = false;
    // The peer's close arrives as an exception, and so does a time-out; both are taken as the end.
    try {
      _Recv(piece, kClosePieceSize, &got, false);
    } catch (int) {
      ended = true;
    }
    total += got;
    if (received) *received = total;
    // The limit applies to received bytes, and the piece that reaches it is not appended: with
    // max_size 256 the second full piece of 128 throws, and str has gained only the first.
    if (total >= max_size) throw SOCK_ERR_LIMIT;
    AppendText(str, piece, got);
    if (ended) return;
  }
}

int CSocketHelper::ReadUntilClose(unsigned char*& str, long& max_size) {
  char piece[kClosePieceSize];
  long offset = 0;
  for (;;) {
    int got = 0;
    bool ended = false;
    try {
      _Recv(piece, kClosePieceSize, &got, false);
    } catch (int) {
      ended = true;
    }
    // Tested before the copy, so a buffer of max_size bytes is never overrun. Data of exactly
    // max_size bytes throws; one byte less is accepted.
    if (offset + got >= max_size) throw SOCK_ERR_LIMIT;
    memcpy(str + offset, piece, static_cast<size_t>(got));
    offset += got;
    if (ended) return static_cast<int>(offset);
  }
}

void CSocketHelper::_Send(const char* buf, int len) {
  SendPiece piece{buf, len};
  SendV(&piece, 1);
}

// Sends the pieces in order as one run of bytes, and returns only when the system has taken all of
// them. After an exception a part may already be on its way, and the caller is not told how much.
void CSocketHelper::SendV(const SendPiece* pieces, int count) {
  constexpr int kMaxPieces = 16;
  iovec iov[kMaxPieces];
  int n = 0;
  for (int i = 0; i < count; ++i) {
    // Empty pieces are dropped and do not count toward the limit of 16. Too many throw before
    // anything is sent.
    if (pieces[i].len <= 0) continue;
    if (n == kMaxPieces) {
      QV_ASSERT_FAILF("SendV: more than %d pieces", kMaxPieces);
      throw EINVAL;
    }
    iov[n].iov_base = const_cast<void*>(pieces[i].data);
    iov[n].iov_len = static_cast<size_t>(pieces[i].len);
    ++n;
  }
  // With a send time-out the socket is never left blocked in the kernel: the
  // wait is a poll bounded by what is left of the time.
  const bool bounded = _sendTimeout != 0;
  // A handle made blocking for waits inside the receive sends as it did.
  const bool dontWait = bounded || (_waitFd >= 0 && _waitFd == static_cast<int>(_socket) && _waitFdWasNonBlocking);
  // Covers the whole call, however many waits it takes.
  const uint64_t deadline = bounded ? MonotonicNowMs() + _sendTimeout : 0;
  iovec* at = iov;
  while (n > 0) {
    msghdr msg{};
    msg.msg_iov = at;
    msg.msg_iovlen = static_cast<size_t>(n);
    // No broken-pipe signal: a send to a closed peer fails with EPIPE in
    // every process role, not only in the daemon that ignores the signal.
    ssize_t sent = sendmsg(static_cast<int>(_socket), &msg, MSG_NOSIGNAL | (dontWait ? MSG_DONTWAIT : 0));
    if (sent >= 0) {
      size_t left = static_cast<size_t>(sent);
      // Steps over the pieces that went out whole, then trims the next one. For pieces of 10 and
      // 20 bytes with 15 sent, the first is done and the second goes on at its byte 5 with 15
      // left.
      while (n > 0 && left >= at->iov_len) {
        left -= at->iov_len;
        ++at;
        --n;
      }
      if (n > 0) {
        at->iov_base = static_cast<char*>(at->iov_base) + left;
        at->iov_len -= left;
      }
      continue;
    }
    int err = errno;
    if (err == EINTR) continue;
    if (err != EAGAIN && err != EWOULDBLOCK) throw err;
    // Without a send time-out each stall gets a fresh second; if no room appears in it, the EAGAIN
    // is thrown.
    int waitMs = kSendStallMs;
    if (bounded) {
      const uint64_t now = MonotonicNowMs();
      if (now >= deadline) throw SOCK_ERR_TIMEOUT;
      waitMs = static_cast<int>(deadline - now);
    }
    short revents = 0;
    int rc = PollFor(static_cast<int>(_socket), POLLOUT, waitMs, &revents);
    if (rc < 0) throw errno;
    if (rc == 0) {
      if (bounded) throw SOCK_ERR_TIMEOUT;
      throw err;
    }
  }
}

bool CSocketHelper::SetNoDelay(bool on) {
  int v = on ? 1 : 0;
  return setsockopt(static_cast<int>(_socket), IPPROTO_TCP, TCP_NODELAY, &v, sizeof(v)) == 0;
}

void CSocketHelper::Send(const QvString& str, int len) {
  // A len beyond the text is cut to it, and a negative one sends nothing because SendV drops the
  // piece.
  if (len > static_cast<int>(str.size())) len = static_cast<int>(str.size());
  _Send(str.c_str(), len);
}

void CSocketHelper::SendStr(LPCTSTR msg) {
  if (msg == nullptr) return;
  _Send(msg, static_cast<int>(strlen(msg)));
}

void CSocketHelper::SendStr(const QvString& str) { _Send(str.data(), static_cast<int>(str.size())); }

void CSocketHelper::SendStrln(const QvString& str) {
  // Copied so that text and line end leave in one send; with TCP_NODELAY two sends could become
  // two packets.
  QvString line(str);
  line += "\r\n";
  SendStr(line);
}

// Header parsers.

namespace {

// A plain, case-sensitive search for the first occurrence, inside a longer word too, so opt should
// carry its separator: "Length:" in "Length: 42" gives " 42".
const char* FindValue(LPCTSTR header, LPCTSTR opt) {
  if (header == nullptr || opt == nullptr) return nullptr;
  const char* at = strstr(header, opt);
  return at ? at + strlen(opt) : nullptr;
}

template <typename T>
bool ScanOption(LPCTSTR header, LPCTSTR opt, const char* format, T& ret) {
  const char* value = FindValue(header, opt);
  if (value == nullptr) return false;
  // A value that cannot be read leaves 0 behind, while a missing option leaves ret untouched.
  ret = 0;
  return sscanf(value, format, &ret) == 1;
}

// Copies from the first character that is not a space or tab up to one of stops. Line breaks are
// not skipped, so an empty value does not run on into the next line; ret is then empty and the
// result false.
bool CopyWord(LPCTSTR header, LPCTSTR opt, const char* stops, QvString& ret) {
  const char* value = FindValue(header, opt);
  if (value == nullptr) return false;
  ret = "";
  while (*value == ' ' || *value == '\t') ++value;
  size_t len = strcspn(value, stops);
  ret.assign(value, len);
  return len > 0;
}

}  // namespace

bool GetOptionAsInt(LPCTSTR header, LPCTSTR opt, int& ret) {
  // What "%d" reads (the same conversion), without a format parser on every
  // part head of a picture stream.
  const char* value = FindValue(header, opt);
  if (value == nullptr) return false;
  ret = 0;
  char* end = nullptr;
  const long number = strtol(value, &end, 10);
  // No digit was found, so ret stays 0. Text after the digits does not matter: "12abc" gives 12.
  if (end == value) return false;
  ret = static_cast<int>(number);
  return true;
}

bool GetOptionAsDWORD(LPCTSTR header, LPCTSTR opt, DWORD& ret) {
  // "%lu" stores an unsigned long, which is 8 bytes on 64-bit Linux, so the value is read into one
  // and narrowed afterwards, whatever width DWORD has.
  unsigned long value = 0;
  bool found = FindValue(header, opt) != nullptr;
  if (!found) return false;
  bool ok = ScanOption(header, opt, "%lu", value);
  ret = static_cast<DWORD>(value);
  return ok;
}

bool GetOptionAsDWORD64(LPCTSTR header, LPCTSTR opt, unsigned long long& ret) {
  return ScanOption(header, opt, "%llu", ret);
}

bool GetOptionAsFloat(LPCTSTR header, LPCTSTR opt, float& ret) { return ScanOption(header, opt, "%f", ret); }

// Reads a number, not a word: "yes" gives false with ret 0. The number is not reduced to 0 or 1,
// so 5 stays 5.
bool GetOptionAsBOOL(LPCTSTR header, LPCTSTR opt, int& ret) {
  DWORD value = 0;
  if (FindValue(header, opt) == nullptr) return false;
  bool ok = GetOptionAsDWORD(header, opt, value);
  ret = static_cast<int>(value);
  return ok;
}

// Stops at white space or a semicolon: "Type: text/plain; x=1" gives "text/plain", where the line
// form below gives "text/plain; x=1".
bool GetOptionAsString(LPCTSTR header, LPCTSTR opt, QvString& ret) { return CopyWord(header, opt, " \t\r\n;", ret); }

bool GetOptionAsStringLine(LPCTSTR header, LPCTSTR opt, QvString& ret) { return CopyWord(header, opt, "\r\n", ret); }
