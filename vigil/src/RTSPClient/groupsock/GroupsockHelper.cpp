#include "RTSPClient/groupsock/GroupsockHelper.h"

#include <cstdio>

#include "base/QvAssert.h"
#include "base/UdpSocket_linux.h"

netAddressBits ReceivingInterfaceAddr = 0;
netAddressBits SendingInterfaceAddr = 0;

namespace {
int g_noReuseCount = 0;
}  // namespace

NoReuse::NoReuse() { ++g_noReuseCount; }
NoReuse::~NoReuse() { --g_noReuseCount; }

int setupDatagramSocket(UsageEnvironment& env, Port port, Boolean setLoopback) {
  int sock = NetUdpSocket();
  if (sock < 0) {
    env.setResultErrMsg("unable to create datagram socket: ");
    return sock;
  }
  // No address reuse: a port taken by another socket must not be shared.
  if (!NetSetMulticastLoop(sock, setLoopback != 0)) {
    env.setResultErrMsg("setsockopt(IP_MULTICAST_LOOP) error: ");
    NetClose(sock);
    return -1;
  }
  if (port.num() != 0 || ReceivingInterfaceAddr != 0) {
    netAddressBits addr = port.num() == 0 ? ReceivingInterfaceAddr : 0;
    if (!NetBind(sock, addr, port.num()) && !NetBind(sock, addr, 0)) {
      char text[100];
      snprintf(text, sizeof(text), "bind() error (port number: %d): ", port.num());
      env.setResultErrMsg(text);
      NetClose(sock);
      return -1;
    }
  }
  if (SendingInterfaceAddr != 0 && !NetSetMulticastInterface(sock, SendingInterfaceAddr)) {
    env.setResultErrMsg("error setting outgoing multicast interface: ");
    NetClose(sock);
    return -1;
  }
  return sock;
}

int setupStreamSocket(UsageEnvironment& env, Port port, Boolean makeNonBlocking) {
  int sock = NetTcpSocket();
  if (sock < 0) {
    env.setResultErrMsg("unable to create stream socket: ");
    return sock;
  }
  if (g_noReuseCount == 0 && !NetSetReuseAddress(sock, true)) {
    env.setResultErrMsg("setsockopt(SO_REUSEADDR) error: ");
    NetClose(sock);
    return -1;
  }
  if (port.num() != 0 || ReceivingInterfaceAddr != 0) {
    if (!NetBind(sock, ReceivingInterfaceAddr, port.num())) {
      char text[100];
      snprintf(text, sizeof(text), "bind() error (port number: %d): ", port.num());
      env.setResultErrMsg(text);
      NetClose(sock);
      return -1;
    }
  }
  if (makeNonBlocking && !NetSetNonBlocking(sock)) {
    env.setResultErrMsg("failed to make non-blocking: ");
    NetClose(sock);
    return -1;
  }
  return sock;
}

namespace {
int TimeoutMs(const TimeVal& t) {
  int64_t ms = t.tv_sec * 1000 + (t.tv_usec + 999) / 1000;
  if (ms < 0) ms = 0;
  if (ms > 0x7FFFFFFF) ms = 0x7FFFFFFF;
  return static_cast<int>(ms);
}
}  // namespace

int blockUntilReadable(UsageEnvironment& env, int socket, TimeVal* timeout) {
  int rc = NetWaitReadable(socket, timeout ? TimeoutMs(*timeout) : -1);
  if (rc < 0) {
    int err = NetLastError();
    if (err != kNetErrInterrupted && err != kNetErrAgain) env.setResultErrMsg("select() error: ", err);
    return -1;
  }
  return rc;
}

int readSocket(UsageEnvironment& env, int socket, unsigned char* buffer, unsigned bufferSize, SockAddrIn& fromAddress,
               TimeVal* timeout) {
  TimeVal defaultWait{kDefaultReadWaitSeconds, 0};
  int rc = blockUntilReadable(env, socket, timeout ? timeout : &defaultWait);
  if (rc == 0) {
    // Each kind of time-out leaves its own line, so the log tells them apart.
    if (timeout) {
      QV_ASSERT_FAIL();
    } else {
      QV_ASSERT_FAIL();
    }
    return 0;
  }
  if (rc < 0) return -1;
  uint32_t addr = 0;
  uint16_t port = 0;
  int n = NetRecvFrom(socket, buffer, bufferSize, &addr, &port);
  if (n < 0) {
    int err = NetLastError();
    if (err == kNetErrConnRefused || err == kNetErrAgain || err == kNetErrHostUnreachable) {
      fromAddress.sin_addr = 0;
      return 0;
    }
    env.setResultErrMsg("recvfrom() error: ", err);
    return -1;
  }
  fromAddress.sin_addr = addr;
  fromAddress.sin_port = port;
  return n;
}

Boolean writeSocket(UsageEnvironment& env, int socket, netAddressBits address, Port port, uint8_t ttlArg,
                    unsigned char const* buffer, unsigned bufferSize) {
  if (IsMulticastAddress(address) && !NetSetMulticastTtl(socket, ttlArg)) {
    env.setResultErrMsg("setsockopt(IP_MULTICAST_TTL) error: ");
    return False;
  }
  int n = NetSendTo(socket, buffer, bufferSize, address, port.num());
  if (n != static_cast<int>(bufferSize)) {
    char text[100];
    snprintf(text, sizeof(text), "writeSocket(%d), sendTo() error: wrote %d bytes instead of %u: ", socket, n,
             bufferSize);
    env.setResultErrMsg(text);
    return False;
  }
  return True;
}

unsigned getSendBufferSize(UsageEnvironment&, int socket) { return NetSendBufferSize(socket); }
unsigned getReceiveBufferSize(UsageEnvironment&, int socket) { return NetReceiveBufferSize(socket); }
unsigned setSendBufferTo(UsageEnvironment&, int socket, unsigned requestedSize) {
  return NetSetSendBuffer(socket, requestedSize);
}
unsigned setReceiveBufferTo(UsageEnvironment&, int socket, unsigned requestedSize) {
  return NetSetReceiveBuffer(socket, requestedSize);
}

unsigned increaseSendBufferTo(UsageEnvironment& env, int socket, unsigned requestedSize) {
  unsigned cur = getSendBufferSize(env, socket);
  return cur >= requestedSize ? cur : setSendBufferTo(env, socket, requestedSize);
}

unsigned increaseReceiveBufferTo(UsageEnvironment& env, int socket, unsigned requestedSize) {
  unsigned cur = getReceiveBufferSize(env, socket);
  return cur >= requestedSize ? cur : setReceiveBufferTo(env, socket, requestedSize);
}

Boolean makeSocketNonBlocking(int sock) { return NetSetNonBlocking(sock) ? True : False; }

Boolean socketJoinGroup(UsageEnvironment& env, int socket, netAddressBits groupAddress) {
  if (!IsMulticastAddress(groupAddress)) return True;
  if (!NetJoinGroup(socket, groupAddress, ReceivingInterfaceAddr)) {
    env.setResultErrMsg("setsockopt(IP_ADD_MEMBERSHIP) error: ");
    return False;
  }
  return True;
}

Boolean socketLeaveGroup(UsageEnvironment&, int socket, netAddressBits groupAddress) {
  if (!IsMulticastAddress(groupAddress)) return True;
  return NetLeaveGroup(socket, groupAddress, ReceivingInterfaceAddr) ? True : False;
}

Boolean socketJoinGroupSSM(UsageEnvironment& env, int socket, netAddressBits groupAddress,
                           netAddressBits sourceFilterAddr) {
  if (!IsMulticastAddress(groupAddress)) return True;
  if (!NetJoinSourceGroup(socket, groupAddress, sourceFilterAddr, ReceivingInterfaceAddr)) {
    env.setResultErrMsg("setsockopt(IP_ADD_SOURCE_MEMBERSHIP) error: ");
    return False;
  }
  return True;
}

Boolean socketLeaveGroupSSM(UsageEnvironment&, int socket, netAddressBits groupAddress,
                            netAddressBits sourceFilterAddr) {
  if (!IsMulticastAddress(groupAddress)) return True;
  return NetLeaveSourceGroup(socket, groupAddress, sourceFilterAddr, ReceivingInterfaceAddr) ? True : False;
}

Boolean getSourcePort(UsageEnvironment& env, int socket, Port& port) {
  uint16_t p = NetLocalPort(socket);
  if (p == 0) {
    // Not bound yet: let the system pick a port now, as sending would.
    NetBind(socket, ReceivingInterfaceAddr, 0);
    p = NetLocalPort(socket);
  }
  if (p == 0) {
    env.setResultErrMsg("getsockname() error: ");
    return False;
  }
  port = Port(p);
  return True;
}

Boolean IsMulticastAddress(netAddressBits address) { return NetIsMulticast(address) ? True : False; }
