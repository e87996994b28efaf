/*
 * Carries packets either over a datagram socket or over one channel of a stream connection, chosen
 * by whether a stream socket number is set. Datagrams arrive through the task scheduler, which
 * calls DatagramReady; interleaved packets are pushed in by deliverStreamPacket. Both paths end in
 * the same read handler, which fetches the bytes with handleRead or, for interleaved packets,
 * takeStreamPacket.
 */
#include "RTSPClient/liveMedia/RTPInterface.h"

#include <cstring>

RTPInterface::RTPInterface(void* owner, Groupsock* gs)
    : fOwner(owner),
      fGS(gs),
      fStreamSocketNum(-1),
      fStreamChannelId(0),
      fStreamWriter(nullptr),
      fStreamWriterCtx(nullptr),
      fReadHandler(nullptr),
      fPendingData(nullptr),
      fPendingSize(0) {
  if (fGS != nullptr && fGS->socketNum() >= 0) makeSocketNonBlocking(fGS->socketNum());
}

RTPInterface::~RTPInterface() { stopNetworkReading(); }

void RTPInterface::setStreamSocket(int sockNum, unsigned char streamChannelId) {
  ReadHandler* handler = fReadHandler;
  // Must come before the socket number changes: stopNetworkReading unregisters the datagram socket
  // only while not in stream mode. It also clears fReadHandler, hence the copy taken above.
  stopNetworkReading();
  fStreamSocketNum = sockNum;
  fStreamChannelId = streamChannelId;
  if (handler != nullptr) startNetworkReading(handler);
}

Boolean RTPInterface::sendPacket(unsigned char const* packet, unsigned packetSize) {
  if (isStreamMode()) {
    // Stream mode never falls back to the datagram socket; without a writer the send fails.
    if (fStreamWriter == nullptr) return False;
    return fStreamWriter(fStreamWriterCtx, fStreamSocketNum, fStreamChannelId, packet, packetSize);
  }
  if (fGS == nullptr) return False;
  return fGS->output(fGS->env(), fGS->ttl(), packet, packetSize);
}

void RTPInterface::startNetworkReading(ReadHandler* handler) {
  fReadHandler = handler;
  if (!isStreamMode() && fGS != nullptr && fGS->socketNum() >= 0) {
    fGS->env().taskScheduler().turnOnBackgroundReadHandling(fGS->socketNum(), DatagramReady, this);
  }
}

void RTPInterface::stopNetworkReading() {
  if (fReadHandler != nullptr && !isStreamMode() && fGS != nullptr && fGS->socketNum() >= 0) {
    fGS->env().taskScheduler().turnOffBackgroundReadHandling(fGS->socketNum());
  }
  fReadHandler = nullptr;
}

void RTPInterface::DatagramReady(void* clientData, int mask) {
  RTPInterface* self = static_cast<RTPInterface*>(clientData);
  if (self->fReadHandler != nullptr) self->fReadHandler(self->fOwner, mask);
}

Boolean RTPInterface::handleRead(unsigned char* buffer, unsigned bufferMaxSize, unsigned& bytesRead,
                                 SockAddrIn& fromAddress) {
  if (!isStreamMode()) {
    if (fGS == nullptr) return False;
    return fGS->handleRead(buffer, bufferMaxSize, bytesRead, fromAddress);
  }
  if (fPendingData == nullptr) {
    bytesRead = 0;
    return False;
  }
  // A packet longer than the buffer is cut, and the rest is lost because the pending packet is
  // cleared below.
  bytesRead = fPendingSize < bufferMaxSize ? fPendingSize : bufferMaxSize;
  memcpy(buffer, fPendingData, bytesRead);
  fPendingData = nullptr;
  fPendingSize = 0;
  // Interleaved packets have no datagram sender, so the address is reported as zero.
  fromAddress.sin_addr = 0;
  fromAddress.sin_port = 0;
  return True;
}

Boolean RTPInterface::takeStreamPacket(unsigned char const*& data, unsigned& size) {
  if (fPendingData == nullptr) return False;
  data = fPendingData;
  size = fPendingSize;
  fPendingData = nullptr;
  fPendingSize = 0;
  return True;
}

void RTPInterface::deliverStreamPacket(unsigned char const* data, unsigned size) {
  if (!isStreamMode() || fReadHandler == nullptr) return;
  fPendingData = data;
  fPendingSize = size;
  fReadHandler(fOwner, 0);
  // The bytes belong to the caller, so the pointer is dropped even if the handler did not take the
  // packet.
  fPendingData = nullptr;
  fPendingSize = 0;
}
