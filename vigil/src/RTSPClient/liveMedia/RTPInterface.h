// RTPInterface: where the RTP or RTCP packets of one subsession come from
// and go to: its datagram socket, or one channel of the RTSP connection when
// the stream is interleaved.
//
// In interleaved mode the owner of the RTSP connection reads the "$" frames
// and hands each packet of this channel to deliverStreamPacket; sending goes
// through the connection's writer (setStreamWriter).
//
// Threads: the stream thread only.
#pragma once

#include "RTSPClient/groupsock/Groupsock.h"

class RTPInterface {
 public:
  // Sends one interleaved packet on channelId of the connection; True when sent.
  typedef Boolean (*StreamWriteFunc)(void* ctx, int socketNum, unsigned char channelId, unsigned char const* data,
                                     unsigned size);
  // The read handler; it gets the owner and calls handleRead.
  typedef void(ReadHandler)(void* owner, int mask);

  RTPInterface(void* owner, Groupsock* gs);
  ~RTPInterface();
  RTPInterface(const RTPInterface&) = delete;
  RTPInterface& operator=(const RTPInterface&) = delete;

  Groupsock* gs() const { return fGS; }

  // Switches to interleaved mode: packets come on streamChannelId of the
  // connection sockNum, and the datagram socket is no longer read.
  void setStreamSocket(int sockNum, unsigned char streamChannelId);
  Boolean isStreamMode() const { return fStreamSocketNum >= 0; }
  int streamSocketNum() const { return fStreamSocketNum; }
  unsigned char streamChannelId() const { return fStreamChannelId; }
  void setStreamWriter(StreamWriteFunc fn, void* ctx) {
    fStreamWriter = fn;
    fStreamWriterCtx = ctx;
  }

  Boolean sendPacket(unsigned char const* packet, unsigned packetSize);

  void startNetworkReading(ReadHandler* handler);
  void stopNetworkReading();
  Boolean isReading() const { return fReadHandler != nullptr; }

  // Reads the packet at hand (the datagram, or the interleaved packet being
  // delivered), at most bufferMaxSize bytes of it.
  Boolean handleRead(unsigned char* buffer, unsigned bufferMaxSize, unsigned& bytesRead, SockAddrIn& fromAddress);

  // Interleaved mode: hands one packet to the read handler at once (the
  // bytes need to live only during the call). Dropped when nobody reads.
  void deliverStreamPacket(unsigned char const* data, unsigned size);
  // The interleaved packet being delivered, without a copy (valid until the
  // read handler returns); False when none. It is then taken.
  Boolean takeStreamPacket(unsigned char const*& data, unsigned& size);

 private:
  static void DatagramReady(void* clientData, int mask);

  // set once at construction
  void* fOwner;
  Groupsock* fGS;

  int fStreamSocketNum;
  unsigned char fStreamChannelId;
  StreamWriteFunc fStreamWriter;
  void* fStreamWriterCtx;
  ReadHandler* fReadHandler;
  unsigned char const* fPendingData;  // the interleaved packet being delivered
  unsigned fPendingSize;
};
