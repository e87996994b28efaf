#include "IPCamSearch/SocketImp_linux.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/NetResolve_linux.h"
#include "base/QvAssert.h"
#include "base/UdpSocket_linux.h"

namespace {

constexpr int kWaitMs = 5;
constexpr uint32_t kAnyAddress = 0;

}  // namespace

UDPSocketHelper::UDPSocketHelper(const char* address, int port) {
  if (address == nullptr || port < 1 || port > 65535) return;
  int sock = NetUdpSocket();
  if (sock < 0) return;
  uint32_t addr = 0;
  if (strcmp(address, "0.0.0.0") == 0) {
    addr = kAnyAddress;
  } else if (!NetParseIPv4(address, &addr) && !NetResolveIPv4(address, &addr)) {
    QV_ASSERT_FAILF("cannot resolve %s", address);
    NetClose(sock);
    return;
  }
  // Several of the appliance's sockets bind the same port.
  NetSetReuseAddress(sock, true);
  if (strcmp(address, "0.0.0.0") == 0 || strcmp(address, "255.255.255.255") == 0) {
    if (!NetBind(sock, addr, static_cast<uint16_t>(port))) {
      QV_ASSERT_FAILF("cannot bind %s:%d", address, port);
      NetClose(sock);
      return;
    }
  }
  m_sock = sock;
  m_dest_addr = addr;
  m_dst_addr = address;
  m_dst_port = port;
}

UDPSocketHelper::~UDPSocketHelper() { CloseSocket(); }

UDPSocketHelper* UDPSocketHelper::CreateUDPSockServer(int port) {
  UDPSocketHelper* s = new UDPSocketHelper("0.0.0.0", port);
  if (!s->IsOk()) {
    delete s;
    return nullptr;
  }
  return s;
}

UDPSocketHelper* UDPSocketHelper::CreateUnicastUPDSock(const char* address, int port) {
  UDPSocketHelper* s = new UDPSocketHelper(address, port);
  if (!s->IsOk()) {
    delete s;
    return nullptr;
  }
  return s;
}

UDPSocketHelper* UDPSocketHelper::CreateMulticastUDPSock(const char* group, int port) {
  UDPSocketHelper* s = CreateUnicastUPDSock(group, port);
  if (s != nullptr && !s->SetMulticast()) {
    ReleaseUDPSocketHelper(s);
    return nullptr;
  }
  return s;
}

UDPSocketHelper* UDPSocketHelper::CreateBroadcastUDPSock(int port) {
  UDPSocketHelper* s = CreateUnicastUPDSock("255.255.255.255", port);
  if (s != nullptr && !s->SetBroadcast(TRUE)) {
    ReleaseUDPSocketHelper(s);
    return nullptr;
  }
  return s;
}

void UDPSocketHelper::ReleaseUDPSocketHelper(UDPSocketHelper* sock) { delete sock; }

int UDPSocketHelper::SendMsg(const void* data, int len) {
  if (!IsOk() || data == nullptr || len <= 0) return -1;
  if (NetWaitWritable(m_sock, kWaitMs) != 1) return -1;
  int sent = NetSendTo(m_sock, data, static_cast<unsigned>(len), m_dest_addr, static_cast<uint16_t>(m_dst_port));
  if (sent < 0) fprintf(stderr, "send: %s\n", NetErrorText(NetLastError()));
  return sent;
}

int UDPSocketHelper::RecvMsg(void* buf, int size, QvString* sender) {
  if (!IsOk() || buf == nullptr || size <= 0) return -1;
  if (NetWaitReadable(m_sock, kWaitMs) != 1) return -1;
  uint16_t fromPort = 0;
  int got = NetRecvFrom(m_sock, buf, static_cast<unsigned>(size), &m_recv_from, &fromPort);
  if (got <= 0) return -1;
  if (sender != nullptr) *sender = NetIPv4Text(m_recv_from);
  return got;
}

void UDPSocketHelper::CloseSocket() {
  if (m_sock == -1) return;
  NetShutdown(m_sock);
  NetClose(m_sock);
  m_sock = -1;
}

BOOL UDPSocketHelper::SetBroadcast(BOOL on) {
  if (!IsOk()) return FALSE;
  return NetSetBroadcast(m_sock, on != FALSE) ? TRUE : FALSE;
}

BOOL UDPSocketHelper::SetMulticast() {
  if (!IsOk()) return FALSE;
  uint32_t group = 0;
  if (!NetParseIPv4(m_dst_addr.c_str(), &group) || !NetJoinGroup(m_sock, group, kAnyAddress)) {
    QV_ASSERT_FAILF("cannot join %s", m_dst_addr.c_str());
    return FALSE;
  }
  if (!NetSetMulticastLoop(m_sock, false)) QV_ASSERT_FAIL();
  return TRUE;
}
