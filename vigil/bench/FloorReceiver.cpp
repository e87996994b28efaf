/*
 * Plays one stream and counts its packets and frames with as little work as possible. Start does
 * the RTSP set-up on the caller's thread, then hands the sockets to one thread that stays in
 * RunUdp or RunTcp. Both loops sleep in WaitReadable and pass each RTP packet to Count. Stop
 * signals an eventfd that shares the epoll set with the socket, joins the thread and only then
 * closes the descriptors.
 */
#include "FloorReceiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchSocket.h"

namespace {

constexpr unsigned kBatch = 16;
// A longer datagram is cut to this size, which does no harm because Count looks only at the RTP
// header.
constexpr unsigned kSlot = 2048;
// At most 8 x 16 = 128 datagrams are taken before the loop waits again, which is where it notices
// a stop.
constexpr unsigned kMaxBatchesPerWakeUp = 8;
constexpr long kHoldNs = 100000;
constexpr size_t kReadChunk = 65536;

// Port 0 lets the kernel choose; LocalPort then tells which one it was.
int BindLoopbackUdp(unsigned short port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// An epoll set of the socket and the stop event.
int WaitSet(int fd, int stop) {
  int ep = epoll_create1(EPOLL_CLOEXEC);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = fd;
  epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
  ev.data.fd = stop;
  epoll_ctl(ep, EPOLL_CTL_ADD, stop, &ev);
  return ep;
}

// Waits until the socket is readable; false once stopped.
bool WaitReadable(int ep, int stop) {
  for (;;) {
    epoll_event got[2];
    int n = epoll_wait(ep, got, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    for (int i = 0; i < n; ++i) {
      // Stop wins even when the socket is readable too. The event is never read, so it stays set.
      if (got[i].data.fd == stop) return false;
    }
    return true;
  }
}

unsigned short LocalPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

}  // namespace

CFloorReceiver::~CFloorReceiver() { Stop(); }

// After a failure the sockets opened so far stay in the members until Stop or the destructor
// closes them.
bool CFloorReceiver::Start(const std::string& url, bool tcp, std::string& error) {
  m_tcp = tcp;
  // rtsp://127.0.0.1:port/path
  size_t hostAt = url.find("://");
  size_t portAt = hostAt == std::string::npos ? hostAt : url.find(':', hostAt + 3);
  if (portAt == std::string::npos) {
    error = "URL without a port";
    return false;
  }
  m_control = ConnectLoopback(std::atoi(url.c_str() + portAt + 1));
  if (m_control < 0) {
    error = std::string("connect: ") + std::strerror(errno);
    return false;
  }
  std::string transport = "RTP/AVP/TCP;unicast;interleaved=0-1";
  if (!tcp) {
    // RTP wants an even port with RTCP on the next one. If the kernel gives 40001, it is closed
    // and another is tried; 40002 is kept only if 40003 can be bound as well.
    for (int tries = 0; tries < 50 && m_rtcp < 0; ++tries) {
      m_rtp = BindLoopbackUdp(0);
      if (m_rtp < 0) break;
      unsigned short port = LocalPort(m_rtp);
      if (port % 2 == 0) m_rtcp = BindLoopbackUdp(static_cast<unsigned short>(port + 1));
      if (m_rtcp < 0) {
        close(m_rtp);
        m_rtp = -1;
      }
    }
    if (m_rtp < 0) {
      error = "no port pair";
      return false;
    }
    // As the stream sources size theirs.
    int size = 262144;
    // Done before PLAY, since packets may arrive as soon as the server answers it.
    setsockopt(m_rtp, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    unsigned short port = LocalPort(m_rtp);
    transport = "RTP/AVP;unicast;client_port=" + std::to_string(port) + "-" + std::to_string(port + 1);
  }
  std::string session;
  if (!PlayRtsp(m_control, url, transport, &session, &m_leftover)) {
    error = "the RTSP set-up failed";
    return false;
  }
  m_stop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Started last, so everything the thread reads is already set.
  m_thread = std::thread([this] {
    if (m_tcp) {
      RunTcp();
    } else {
      RunUdp();
    }
  });
  return true;
}

// May be called again: the thread is no longer joinable and the descriptors are -1 by then.
void CFloorReceiver::Stop() {
  if (m_thread.joinable()) {
    uint64_t one = 1;
    ssize_t written = write(m_stop, &one, sizeof one);
    (void)written;  // a full counter wakes the thread as well
    // The join must come before the closes, or the thread could wait on a descriptor number
    // already given to something else.
    m_thread.join();
  }
  for (int* fd : {&m_control, &m_rtp, &m_rtcp, &m_stop}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void CFloorReceiver::Count(const unsigned char* rtp, unsigned size) {
  // 12 bytes is the fixed RTP header; anything shorter changes neither the counters nor the
  // open-frame flag.
  if (size < 12) return;
  m_packets.fetch_add(1, std::memory_order_relaxed);
  // The marker is the top bit of the second byte: 0xE0 ends a frame, 0x60 leaves it open.
  m_lastEndsMidFrame = (rtp[1] & 0x80) == 0;
  if (!m_lastEndsMidFrame) m_frames.fetch_add(1, std::memory_order_relaxed);
}

void CFloorReceiver::RunUdp() {
  int ep = WaitSet(m_rtp, m_stop);
  std::vector<unsigned char> bytes(kBatch * kSlot);
  iovec iov[kBatch];
  mmsghdr msgs[kBatch];
  while (WaitReadable(ep, m_stop)) {
    for (unsigned turn = 0; turn < kMaxBatchesPerWakeUp; ++turn) {
      // Filled in again before each call, because recvmmsg writes its results into the headers.
      for (unsigned i = 0; i < kBatch; ++i) {
        iov[i] = iovec{bytes.data() + i * kSlot, kSlot};
        msgs[i] = mmsghdr{};
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
      }
      int taken = recvmmsg(m_rtp, msgs, kBatch, MSG_DONTWAIT, nullptr);
      for (int i = 0; i < taken; ++i) Count(bytes.data() + i * kSlot, msgs[i].msg_len);
      // A batch that is not full means the socket was drained; a full one is followed by another
      // read at once, without the hold.
      if (taken < static_cast<int>(kBatch)) {
        // Holds only while a frame is open and a turn remains to read what arrives. After 5
        // packets without a closing marker it sleeps 0.1 ms and reads again, sparing a wake-up for
        // the rest of the frame; an empty read ends the wake-up.
        if (taken <= 0 || turn + 1 == kMaxBatchesPerWakeUp || !m_lastEndsMidFrame) break;
        timespec hold{0, kHoldNs};
        nanosleep(&hold, nullptr);
      }
    }
  }
  close(ep);
}

void CFloorReceiver::RunTcp() {
  int ep = WaitSet(m_control, m_stop);
  // Parsing leaves at most one unfinished frame, 65538 bytes, so another 65536 still fit.
  std::vector<unsigned char> in(4 * kReadChunk);
  // The bytes behind the PLAY reply may hold the start of a frame; without them the parser would
  // begin in the middle of one.
  size_t end = m_leftover.size() < in.size() ? m_leftover.size() : 0;
  memcpy(in.data(), m_leftover.data(), end);
  while (WaitReadable(ep, m_stop)) {
    for (int reads = 0; reads < 4; ++reads) {
      ssize_t r = recv(m_control, in.data() + end, kReadChunk, MSG_DONTWAIT);
      if (r <= 0) break;
      end += static_cast<size_t>(r);
      // Whole "$" frames off the front; anything else is skipped a byte at
      // a time (the server's replies never come now).
      size_t at = 0;
      while (at < end) {
        if (in[at] != '$') {
          ++at;
          continue;
        }
        if (end - at < 4) break;
        // The length is big-endian: 0x05 0xB4 gives 1460.
        size_t size = (static_cast<size_t>(in[at + 2]) << 8) | in[at + 3];
        // An unfinished frame waits for the next read.
        if (end - at < 4 + size) break;
        // Channel 0 carries RTP as asked for in the Transport header; RTCP on channel 1 is stepped
        // over uncounted.
        if (in[at + 1] == 0) Count(in.data() + at + 4, static_cast<unsigned>(size));
        at += 4 + size;
      }
      // Moves the unfinished frame to the front, where the next read continues it.
      memmove(in.data(), in.data() + at, end - at);
      end -= at;
      // A short read has most likely emptied the socket, so this saves a recv that would find
      // nothing.
      if (static_cast<size_t>(r) < kReadChunk) break;
    }
  }
  close(ep);
}
