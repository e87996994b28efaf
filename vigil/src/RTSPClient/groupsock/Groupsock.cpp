/*
 * Wraps one UDP socket with its multicast membership, its destination and a filter on the sender's
 * address. Open creates the socket and joins the group; changing the port closes it and goes
 * through Open again. Sending waits for a confirmed destination, and both read paths drop
 * datagrams that don't come from the accepted source.
 */
#include "RTSPClient/groupsock/Groupsock.h"

#include "base/UdpSocket_linux.h"

Groupsock::Groupsock(UsageEnvironment& env, netAddressBits groupAddr, Port port, uint8_t ttl)
    : Groupsock(env, groupAddr, False, 0, port, ttl) {}

Groupsock::Groupsock(UsageEnvironment& env, netAddressBits groupAddr, netAddressBits sourceFilterAddr, Port port)
    : Groupsock(env, groupAddr, True, sourceFilterAddr, port, 255) {}

Groupsock::Groupsock(UsageEnvironment& env, netAddressBits groupAddr, Boolean isSSM, netAddressBits sourceFilterAddr,
                     Port port, uint8_t ttl)
    : fEnv(env),
      fIsSSM(isSSM),
      fSourceFilterAddr(sourceFilterAddr),
      fTTL(ttl),
      fSocketNum(-1),
      fGroupJoined(0),
      fHasDest(True),
      fDestConfirmed(IsMulticastAddress(groupAddr)),
      fDestAddr(groupAddr),
      fDestPort(port),
      fDestTTL(ttl),
      fHasAcceptedSource(False),
      fAcceptedSource(0),
      fForeignDropped(0) {
  Open(port);
  // With port 0 requested, the destination port follows the local port that Open read back from
  // the socket.
  if (fDestPort.num() == 0) fDestPort = fPort;
}

Groupsock::~Groupsock() {
  if (fSocketNum >= 0) {
    if (fGroupJoined != 0) {
      if (fIsSSM) {
        socketLeaveGroupSSM(fEnv, fSocketNum, fGroupJoined, fSourceFilterAddr);
      } else {
        socketLeaveGroup(fEnv, fSocketNum, fGroupJoined);
      }
    }
    NetClose(fSocketNum);
  }
}

// Port and group are cleared first, so a failed setup leaves no stale values. A failed join keeps
// the socket open but leaves fGroupJoined at 0, which is what later tells the other methods there
// is nothing to leave.
void Groupsock::Open(Port port) {
  fSocketNum = setupDatagramSocket(fEnv, port);
  fPort = Port(0);
  fGroupJoined = 0;
  if (fSocketNum < 0) return;
  getSourcePort(fEnv, fSocketNum, fPort);
  if (IsMulticastAddress(fDestAddr)) {
    Boolean joined = fIsSSM ? socketJoinGroupSSM(fEnv, fSocketNum, fDestAddr, fSourceFilterAddr)
                            : socketJoinGroup(fEnv, fSocketNum, fDestAddr);
    if (joined) fGroupJoined = fDestAddr;
  }
}

void Groupsock::addDestination(netAddressBits addr, Port port) {
  fHasDest = True;
  fDestConfirmed = True;
  fDestAddr = addr;
  fDestPort = port;
  fDestTTL = fTTL;
}

// Address 0 and port 0 keep the current values, while a TTL of ~0 goes back to the constructor's.
// The call also confirms the destination, which lets output send to a unicast address.
void Groupsock::changeDestinationParameters(netAddressBits const& newDestAddr, Port newDestPort, int newDestTTL,
                                            bool bVivo7KV2MultiCastWorkAround) {
  if (!fHasDest) return;
  netAddressBits addr = fDestAddr;
  if (newDestAddr != 0) {
    if (newDestAddr != fDestAddr && IsMulticastAddress(newDestAddr) && fSocketNum >= 0) {
      if (fGroupJoined != 0) socketLeaveGroup(fEnv, fSocketNum, fGroupJoined);
      fGroupJoined = 0;
      if (socketJoinGroup(fEnv, fSocketNum, newDestAddr)) fGroupJoined = newDestAddr;
    }
    addr = newDestAddr;
  }
  Port port = fDestPort;
  if (newDestPort.num() != 0) {
    // A new multicast port means receiving on that port, so the socket itself is reopened. For a
    // unicast address only the destination changes and the local port stays.
    if (newDestPort != fDestPort && IsMulticastAddress(addr) && !bVivo7KV2MultiCastWorkAround) {
      fDestAddr = addr;  // changePort joins the group of the record
      changePort(newDestPort);
    }
    port = newDestPort;
  }
  fDestTTL = newDestTTL == ~0 ? fTTL : static_cast<uint8_t>(newDestTTL);
  fDestAddr = addr;
  fDestPort = port;
  fDestConfirmed = True;
}

// Membership belongs to the socket, so the group is left before closing and joined again by Open.
// On False there is no socket, and reads and sends fail until a later call succeeds.
Boolean Groupsock::changePort(Port newPort) {
  if (fSocketNum >= 0) {
    if (fGroupJoined != 0) socketLeaveGroup(fEnv, fSocketNum, fGroupJoined);
    NetClose(fSocketNum);
  }
  Open(newPort);
  return fSocketNum >= 0 ? True : False;
}

Boolean Groupsock::output(UsageEnvironment& env, uint8_t ttl, unsigned char const* buffer, unsigned bufferSize) {
  if (!fHasDest || !fDestConfirmed || fSocketNum < 0 || fDestAddr == 0 || fDestPort.num() == 0) return False;
  return writeSocket(env, fSocketNum, fDestAddr, fDestPort, ttl, buffer, bufferSize);
}

// True with bytesRead 0 can mean a dropped datagram, so callers must check the count. Until an
// accepted source is set, every datagram that carries data is dropped.
Boolean Groupsock::handleRead(unsigned char* buffer, unsigned bufferMaxSize, unsigned& bytesRead,
                              SockAddrIn& fromAddress) {
  bytesRead = 0;
  if (fSocketNum < 0) return False;
  int n = readSocket(fEnv, fSocketNum, buffer, bufferMaxSize, fromAddress);
  if (n < 0) return False;
  if (n > 0 && (!fHasAcceptedSource || fromAddress.sin_addr != fAcceptedSource)) {
    // Only the camera may feed a stream; anything else is dropped unread.
    ++fForeignDropped;
    return True;
  }
  bytesRead = static_cast<unsigned>(n);
  return True;
}

// Returns how many datagrams were taken off the socket, foreign ones included, with the accepted
// ones packed at the front of batch and counted in kept.
int Groupsock::readQueued(NetDatagram* batch, unsigned count, unsigned& kept) {
  kept = 0;
  if (fSocketNum < 0) return -1;
  int n = NetRecvBatch(fSocketNum, batch, count);
  if (n < 0) {
    int err = NetLastError();
    // An empty queue and these network errors count as nothing read, so the stream goes on and the
    // result message stays as it was.
    if (err == kNetErrAgain || err == kNetErrConnRefused || err == kNetErrHostUnreachable) return 0;
    fEnv.setResultErrMsg("recvfrom() error: ", err);
    return -1;
  }
  for (int i = 0; i < n; ++i) {
    if (!fHasAcceptedSource || batch[i].fromAddr != fAcceptedSource) {
      ++fForeignDropped;
      continue;
    }
    // With A, X, B, C queued and X foreign, B swaps with X, then C does, giving A, B, C, X: kept
    // is 3 and 4 is returned. Swapping instead of overwriting keeps each buffer in exactly one
    // slot, so the array can be filled again.
    if (kept != static_cast<unsigned>(i)) {
      // Only the descriptions move: each keeps pointing at its own bytes,
      // and the slot given up takes the dropped one's buffer.
      NetDatagram dropped = batch[kept];
      batch[kept] = batch[i];
      batch[i] = dropped;
    }
    ++kept;
  }
  return n;
}
