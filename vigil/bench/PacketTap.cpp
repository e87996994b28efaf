#include "PacketTap.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "BenchProcess.h"

bool CPacketTap::Start(Kind kind, unsigned short port, std::string& error, bool fromPort) {
  m_kind = kind;
  m_fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
  if (m_fd < 0) {
    error = std::string("packet socket: ") + strerror(errno);
    return false;
  }
  // IPv4 packets of this protocol to (or from) this port, unfragmented; the offsets
  // count from the IP header (a datagram packet socket has no link header).
  sock_filter code[] = {
      {BPF_LD | BPF_B | BPF_ABS, 0, 0, 9},
      {BPF_JMP | BPF_JEQ | BPF_K, 0, 6, static_cast<unsigned>(kind)},
      {BPF_LD | BPF_H | BPF_ABS, 0, 0, 6},
      {BPF_JMP | BPF_JSET | BPF_K, 4, 0, 0x1FFF},
      {BPF_LDX | BPF_B | BPF_MSH, 0, 0, 0},
      {BPF_LD | BPF_H | BPF_IND, 0, 0, fromPort ? 0u : 2u},
      {BPF_JMP | BPF_JEQ | BPF_K, 0, 1, port},
      {BPF_RET | BPF_K, 0, 0, 0x40000},
      {BPF_RET | BPF_K, 0, 0, 0},
  };
  sock_fprog prog{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
  int on = 1;
  int size = 32 << 20;
  sockaddr_ll where{};
  where.sll_family = AF_PACKET;
  where.sll_protocol = htons(ETH_P_IP);
  where.sll_ifindex = static_cast<int>(if_nametoindex("lo"));
  if (setsockopt(m_fd, SOL_SOCKET, SO_ATTACH_FILTER, &prog, sizeof prog) != 0 ||
      setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0 ||
      bind(m_fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
    error = std::string("packet socket set-up: ") + strerror(errno);
    close(m_fd);
    m_fd = -1;
    return false;
  }
  setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
  // Room for a few minutes of a fast stream up front: growing copies it all.
  m_bytes.reserve(512u << 20);
  m_ends.reserve(1u << 20);
  m_times.reserve(1u << 20);
  m_toPorts.reserve(1u << 20);
  m_thread = std::thread([this] { Run(); });
  while (m_tid == 0) std::this_thread::yield();
  return true;
}

void CPacketTap::Stop() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

void CPacketTap::Run() {
  m_tid = CurrentThreadId();
  double cpuStart = ThreadCpuSeconds();
  std::vector<unsigned char> buf(70000);
  char control[256];
  while (!m_stop) {
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    sockaddr_ll from{};
    iovec iov{buf.data(), buf.size()};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = recvmsg(m_fd, &msg, 0);
    // Loopback shows each packet leaving and arriving; the arrival counts.
    if (n < 20 || from.sll_pkttype == PACKET_OUTGOING) continue;
    long long at = WallNs();
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
        timespec ts;
        memcpy(&ts, CMSG_DATA(c), sizeof ts);
        at = ts.tv_sec * 1000000000LL + ts.tv_nsec;
      }
    }
    const unsigned char* ip = buf.data();
    size_t ipLen = static_cast<size_t>((ip[0] & 0x0F) * 4);
    size_t total = std::min<size_t>(static_cast<size_t>(n), (ip[2] << 8) | ip[3]);
    if (total < ipLen + 8) continue;
    size_t payload;
    const unsigned short toPort = static_cast<unsigned short>((ip[ipLen + 2] << 8) | ip[ipLen + 3]);
    if (m_kind == kUdp) {
      payload = ipLen + 8;
    } else {
      if (total < ipLen + 20) continue;
      const unsigned char* tcp = ip + ipLen;
      payload = ipLen + static_cast<size_t>((tcp[12] >> 4) * 4);
      unsigned seq = (static_cast<unsigned>(tcp[4]) << 24) | (tcp[5] << 16) | (tcp[6] << 8) | tcp[7];
      if (payload >= total) continue;
      // Segments seen twice (retransmitted) are kept once.
      auto next = m_nextSeq.find(toPort);
      if (next != m_nextSeq.end() && static_cast<int>(seq - next->second) < 0) continue;
      m_nextSeq[toPort] = seq + static_cast<unsigned>(total - payload);
    }
    if (payload >= total) continue;
    m_bytes.insert(m_bytes.end(), ip + payload, ip + total);
    m_ends.push_back(m_bytes.size());
    m_times.push_back(at);
    m_toPorts.push_back(toPort);
  }
  m_cpu = ThreadCpuSeconds() - cpuStart;
}

bool CPacketTap::ArrivalOf(const unsigned char* tail, size_t len, size_t& searchFrom, long long& arrivalNs) const {
  if (len == 0 || searchFrom >= m_bytes.size()) return false;
  // A frame whose last bytes were split over two packets is never found;
  // the window keeps such a miss from scanning the whole capture.
  auto from = m_bytes.begin() + static_cast<long>(searchFrom);
  auto to = m_bytes.end() - from > kSearchWindow ? from + kSearchWindow : m_bytes.end();
  auto it = std::search(from, to, tail, tail + len);
  if (it == to) return false;
  size_t last = static_cast<size_t>(it - m_bytes.begin()) + len - 1;
  auto end = std::upper_bound(m_ends.begin(), m_ends.end(), last);
  if (end == m_ends.end()) return false;
  arrivalNs = m_times[static_cast<size_t>(end - m_ends.begin())];
  searchFrom = last + 1;
  return true;
}
