// Groupsock: one datagram socket of a stream (RTP or RTCP), with the
// destination its packets go to and the one source whose packets it takes.
//
// A socket opened for a multicast address is a member of that group (a
// source-specific member when a source filter is given). Reads accept only
// datagrams from the accepted source address, which the media subsession
// sets to the camera's address; until then every datagram is dropped.
//
// Threads: the stream thread only. The owner deletes it.
#pragma once

#include "RTSPClient/groupsock/GroupsockHelper.h"
#include "base/UdpSocket_linux.h"

class Groupsock {
 public:
  // A socket at port (0: any) for groupAddr; joins the group when it is multicast.
  Groupsock(UsageEnvironment& env, netAddressBits groupAddr, Port port, uint8_t ttl);
  // A source-specific member of groupAddr that hears sourceFilterAddr only.
  Groupsock(UsageEnvironment& env, netAddressBits groupAddr, netAddressBits sourceFilterAddr, Port port);
  virtual ~Groupsock();
  Groupsock(const Groupsock&) = delete;
  Groupsock& operator=(const Groupsock&) = delete;

  UsageEnvironment& env() const { return fEnv; }
  // -1 when the socket could not be made (the reason is in the result message).
  int socketNum() const { return fSocketNum; }
  // The port the socket is bound to (0 when unknown).
  Port port() const { return fPort; }
  uint8_t ttl() const { return fTTL; }
  Boolean isSSM() const { return fIsSSM; }
  netAddressBits sourceFilterAddress() const { return fSourceFilterAddr; }

  // The destination record: where output goes. A unicast record counts only
  // once it has been set (changeDestinationParameters, addDestination), so
  // nothing is sent to an address that merely stood in the SDP.
  Boolean hasDestination() const { return fHasDest; }
  netAddressBits groupAddress() const { return fDestAddr; }
  Port destPort() const { return fDestPort; }
  uint8_t destTTL() const { return fDestTTL; }
  void removeAllDestinations() { fHasDest = False; }
  void addDestination(netAddressBits addr, Port port);

  // Changes the destination: newDestAddr 0 and newDestPort 0 keep the old
  // values, newDestTTL ~0 takes the socket's own. A new multicast address is
  // left and joined; a new port of a multicast destination moves the socket
  // to that port unless bVivo7KV2MultiCastWorkAround keeps it where it is.
  void changeDestinationParameters(netAddressBits const& newDestAddr, Port newDestPort, int newDestTTL,
                                   bool bVivo7KV2MultiCastWorkAround);

  // Closes the socket and opens a new one on newPort (group joined again).
  Boolean changePort(Port newPort);

  // Sends one datagram to the destination.
  Boolean output(UsageEnvironment& env, uint8_t ttl, unsigned char const* buffer, unsigned bufferSize);

  // Reads one datagram. A datagram from any address but the accepted source
  // is dropped and reads as 0 bytes. False on a read failure.
  Boolean handleRead(unsigned char* buffer, unsigned bufferMaxSize, unsigned& bytesRead, SockAddrIn& fromAddress);

  // Takes the datagrams already queued, at most count, in one receive and
  // without waiting (for a caller that knows the socket is readable).
  // Datagrams from any address but the accepted source are dropped; the
  // others are moved to the front of batch, in arrival order, and their
  // number goes to kept. Returns the number taken from the socket: fewer
  // than count means none is left. 0 also after a tolerated receive error
  // (refused, host unreachable); -1 after a failed receive (the reason in
  // the result message).
  int readQueued(NetDatagram* batch, unsigned count, unsigned& kept);

  void setAcceptedSource(netAddressBits addr) {
    fAcceptedSource = addr;
    fHasAcceptedSource = True;
  }
  Boolean hasAcceptedSource() const { return fHasAcceptedSource; }
  netAddressBits acceptedSource() const { return fAcceptedSource; }
  // Datagrams dropped because they came from another address.
  unsigned foreignDatagramsDropped() const { return fForeignDropped; }

 private:
  Groupsock(UsageEnvironment& env, netAddressBits groupAddr, Boolean isSSM, netAddressBits sourceFilterAddr, Port port,
            uint8_t ttl);
  void Open(Port port);

  // set once at construction
  UsageEnvironment& fEnv;
  Boolean fIsSSM;
  netAddressBits fSourceFilterAddr;
  uint8_t fTTL;

  int fSocketNum;
  Port fPort;
  netAddressBits fGroupJoined;  // the group this socket is a member of, 0 when none
  Boolean fHasDest;
  Boolean fDestConfirmed;
  netAddressBits fDestAddr;
  Port fDestPort;
  uint8_t fDestTTL;
  Boolean fHasAcceptedSource;
  netAddressBits fAcceptedSource;
  unsigned fForeignDropped;
};
