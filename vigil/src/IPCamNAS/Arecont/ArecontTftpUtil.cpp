// STAND-IN: a single-block TFTP read, enough for a two-byte register.
#include "IPCamNAS/Arecont/ArecontTftpUtil.h"

#include <cstdio>
#include <cstring>

#include "base/QvAssert.h"
#include "base/UdpSocket_linux.h"
#include "base/utils_text.h"

namespace {

constexpr int kTimeoutMs = 5000;
constexpr unsigned char kOpData = 3;
constexpr unsigned char kOpAck = 4;

// The data of block 1, or -1.
int ReadBlock(int sock, uint32_t addr, DWORD port, const char* file, unsigned char* data, int size) {
  unsigned char rrq[600];
  int n = snprintf(reinterpret_cast<char*>(rrq) + 2, sizeof(rrq) - 2, "%s%coctet", file, 0);
  if (n <= 0 || n >= static_cast<int>(sizeof(rrq)) - 3) return -1;
  rrq[0] = 0;
  rrq[1] = 1;
  const unsigned rrqLen = static_cast<unsigned>(n) + 3;  // both terminators
  rrq[rrqLen - 1] = 0;
  if (NetSendTo(sock, rrq, rrqLen, addr, static_cast<uint16_t>(port)) < 0) return -1;
  const DWORD start = GetMsCount();
  for (;;) {
    const int left = kTimeoutMs - static_cast<int>(GetMsCount() - start);
    if (left <= 0 || NetWaitReadable(sock, left) != 1) return -1;
    unsigned char pkt[600];
    uint32_t from = 0;
    uint16_t fromPort = 0;
    int got = NetRecvFrom(sock, pkt, sizeof(pkt), &from, &fromPort);
    if (got < 4 || from != addr || pkt[1] != kOpData || pkt[2] != 0 || pkt[3] != 1) continue;
    unsigned char ack[4] = {0, kOpAck, 0, 1};
    NetSendTo(sock, ack, sizeof(ack), from, fromPort);
    const int len = got - 4 < size ? got - 4 : size;
    memcpy(data, pkt + 4, static_cast<size_t>(len));
    return got - 4;
  }
}

}  // namespace

unsigned ArecontTftpUtil::RegisterGet(LPCTSTR addr, DWORD port, DWORD page, DWORD reg) {
  uint32_t ip = 0;
  if (addr == nullptr || !NetParseIPv4(addr, &ip)) {
    QV_ASSERT_FAIL();
    return 0;
  }
  char file[64];
  snprintf(file, sizeof(file), "getreg?page=%u;reg=%u;", static_cast<unsigned>(page), static_cast<unsigned>(reg));
  int sock = NetUdpSocket();
  if (sock < 0) {
    QV_ASSERT_FAIL();
    return 0;
  }
  unsigned char data[512];
  const int len = ReadBlock(sock, ip, port, file, data, sizeof(data));
  NetClose(sock);
  if (len != 2) {
    QV_ASSERT_FAILF("register %u/%u: %d bytes", static_cast<unsigned>(page), static_cast<unsigned>(reg), len);
    return 0;
  }
  return data[0] * 256u + data[1];
}
