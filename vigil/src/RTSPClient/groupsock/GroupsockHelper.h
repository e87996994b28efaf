// Socket helpers of the streaming classes: datagram and stream sockets,
// bounded reads, buffer sizes and multicast membership, over IPv4.
//
// Addresses (netAddressBits) are in network byte order; Port holds a port
// number in host order. Failures leave their reason in the environment's
// result message. Any thread may call these on its own sockets; the
// interface addresses below are process-wide settings made before streams run.
#pragma once

#include <cstdint>

#include "RTSPClient/UsageEnvironment/UsageEnvironment.h"

typedef uint32_t netAddressBits;

class Port {
 public:
  explicit Port(uint16_t portNumHostOrder = 0) : fPortNum(portNumHostOrder) {}
  uint16_t num() const { return fPortNum; }  // host order

 private:
  uint16_t fPortNum;
};

inline bool operator==(Port a, Port b) { return a.num() == b.num(); }
inline bool operator!=(Port a, Port b) { return a.num() != b.num(); }

// The peer of a datagram: address in network order, port in host order.
struct SockAddrIn {
  netAddressBits sin_addr;
  uint16_t sin_port;
};

// Interface addresses to receive on and send multicast from; 0 = any.
extern netAddressBits ReceivingInterfaceAddr;
extern netAddressBits SendingInterfaceAddr;

// While one of these lives, new stream sockets do not set address reuse.
class NoReuse {
 public:
  NoReuse();
  ~NoReuse();
};

// How long readSocket waits when its caller gives no time-out.
constexpr int64_t kDefaultReadWaitSeconds = 15;

// A datagram socket bound to port (0: any). Address reuse is never set, so
// two sockets never share a port; when the port cannot be bound, a port the
// system chooses is bound instead (ask getSourcePort). -1 on failure.
int setupDatagramSocket(UsageEnvironment& env, Port port, Boolean setLoopback = True);
// A stream socket, bound when port is not 0. -1 on failure.
int setupStreamSocket(UsageEnvironment& env, Port port, Boolean makeNonBlocking = True);

// Waits until socket is readable: 1 readable, 0 time-out, -1 failure.
int blockUntilReadable(UsageEnvironment& env, int socket, TimeVal* timeout);
// Waits (timeout, or kDefaultReadWaitSeconds when null) and receives once.
// Returns the bytes read (0 for a closed stream), 0 after a wait that ran
// out (one assertion line) or a tolerated receive error (refused, try again,
// host unreachable: fromAddress.sin_addr becomes 0), -1 after a failure.
int readSocket(UsageEnvironment& env, int socket, unsigned char* buffer, unsigned bufferSize, SockAddrIn& fromAddress,
               TimeVal* timeout = nullptr);
Boolean writeSocket(UsageEnvironment& env, int socket, netAddressBits address, Port port, uint8_t ttlArg,
                    unsigned char const* buffer, unsigned bufferSize);

unsigned getSendBufferSize(UsageEnvironment& env, int socket);
unsigned getReceiveBufferSize(UsageEnvironment& env, int socket);
unsigned setSendBufferTo(UsageEnvironment& env, int socket, unsigned requestedSize);
unsigned setReceiveBufferTo(UsageEnvironment& env, int socket, unsigned requestedSize);
// Raise only: a buffer already at least that large is left alone.
unsigned increaseSendBufferTo(UsageEnvironment& env, int socket, unsigned requestedSize);
unsigned increaseReceiveBufferTo(UsageEnvironment& env, int socket, unsigned requestedSize);

Boolean makeSocketNonBlocking(int sock);
Boolean socketJoinGroup(UsageEnvironment& env, int socket, netAddressBits groupAddress);
Boolean socketLeaveGroup(UsageEnvironment& env, int socket, netAddressBits groupAddress);
Boolean socketJoinGroupSSM(UsageEnvironment& env, int socket, netAddressBits groupAddress,
                           netAddressBits sourceFilterAddr);
Boolean socketLeaveGroupSSM(UsageEnvironment& env, int socket, netAddressBits groupAddress,
                            netAddressBits sourceFilterAddr);
Boolean getSourcePort(UsageEnvironment& env, int socket, Port& port);

Boolean IsMulticastAddress(netAddressBits address);
