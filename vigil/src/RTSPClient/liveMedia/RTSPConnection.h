// RTSPConnection: the TCP side of one RTSP client. It holds the connection
// to the camera (through an HTTP tunnel: the GET connection that replies
// come on and the POST connection that requests go out on), sends with a
// bounded wait, reads reply headers byte by byte and bodies by their
// length, and takes apart the "$"-framed RTP and RTCP packets that share
// the connection when the stream is interleaved.
//
// Every wait is bounded by the connection's wait (5000 ms unless set).
// While the stream plays, the event loop may let the background read wait
// inside its receive (64 KiB at a time), bounded by the loop's receive
// wait; each packet of a read is handed on where it lies.
// Interleaved packets, whether met while a reply is read or read by the
// event loop while the stream plays, go to the RTP source or RTCP instance
// registered for their channel; packets of other channels are dropped. The
// registered media are found again by name, so a medium closed before the
// connection is never reached.
//
// Threads: the stream thread only. The RTSP client owns it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "RTSPClient/groupsock/GroupsockHelper.h"
#include "RTSPClient/liveMedia/RTSPCommon.h"

class Medium;

class RTSPConnection {
 public:
  // Gets each complete message that the event loop reads from the server
  // while the stream plays (a request of the camera's, or a late reply):
  // header and body, NUL-terminated, valid during the call.
  typedef void(ServerMessageFunc)(void* clientData, char* message, unsigned length);
  // Told once per opened connection that the server closed or reset it.
  typedef void(ClosedFunc)(void* clientData);

  explicit RTSPConnection(UsageEnvironment& env);
  ~RTSPConnection();
  RTSPConnection(const RTSPConnection&) = delete;
  RTSPConnection& operator=(const RTSPConnection&) = delete;

  // The bound of every wait, in milliseconds.
  void setWaitMs(unsigned ms) { fWaitMs = ms; }
  unsigned waitMs() const { return fWaitMs; }

  Boolean isOpen() const { return fInputSocket >= 0 || fInMemory; }
  int inputSocket() const { return fInputSocket; }
  int outputSocket() const { return fOutputSocket; }
  netAddressBits serverAddress() const { return fServerAddress; }
  // Sends go out base-64 encoded (the POST side of a tunnel).
  Boolean isTunnelled() const { return fTunnelled; }

  // Opens the connection (non-blocking for good): True once connected.
  // False after "connect() failed: " (refused at once, or the pending
  // connect failed) or, without a message, when the wait ran out; the
  // sockets are closed then.
  Boolean open(netAddressBits address, portNumBits port);
  // Opens the tunnel's POST connection, which becomes the output side.
  // True also when the wait ran out without a verdict (the next send's wait
  // decides). False after "connect() failed: ", or without a message when
  // the socket reported an error.
  Boolean openTunnelOutput(portNumBits port);
  // Tests and fuzz targets: opens without a socket; data is everything the
  // server sends (no wait ever happens: after it comes nothing), and what is
  // sent is dropped. close() ends it.
  void openInMemory(unsigned char const* data, size_t size);
  // Closes both sides, stops the background reading and forgets buffered
  // input and channels.
  void close();

  // Sends data: polls for an exceptional condition, waits for room, writes
  // to the end. encode: as base-64 text when the connection is tunnelled.
  // False on failure (nothing read); lastSendError() tells why.
  Boolean send(char const* data, unsigned length, Boolean encode);
  // The error number of the last failed send; 0 when its wait ran out or
  // there was no connection.
  int lastSendError() const { return fLastSendError; }

  // Reads one message header into buf (NUL-terminated), skipping the CR and
  // LF before it: the end is CR LF CR LF, or with notUsingCR LF LF as well
  // (a CR LF CR LF end then clears notUsingCR). Interleaved packets before
  // the header are handed on. Returns the bytes kept; -1 with the reason in
  // the result message when nothing came within the wait, the header stayed
  // incomplete after the wait, the peer closed or bufSize bytes came
  // without an end.
  int readHeader(char* buf, unsigned bufSize, Boolean& notUsingCR);
  // Reads exactly length bytes, each read waiting at most the wait. False
  // with the reason in the result message.
  Boolean readBody(char* buf, unsigned length);

  // Interleaved packets of channel go to medium (an RTPSource or an
  // RTCPInstance) while it lives.
  void registerChannel(unsigned char channel, Medium* medium, Boolean isRTCP);
  // The writer that an RTPInterface sends interleaved packets through; ctx
  // is liveId(), so a closed connection refuses them.
  static Boolean writeInterleaved(void* ctx, int socketNum, unsigned char channelId, unsigned char const* data,
                                  unsigned size);
  void* writerContext() const { return reinterpret_cast<void*>(fLiveId); }

  // The event loop reads the input side from now on: interleaved packets
  // go to their channels, other messages to handler. notUsingCR points at
  // the client's flag and must outlive the reading.
  void startBackgroundReading(ServerMessageFunc* handler, void* clientData, Boolean* notUsingCR);
  void stopBackgroundReading();
  // handler learns of the server's close (not of close()); null: nobody.
  void setClosedHandler(ClosedFunc* handler, void* clientData) {
    fClosedHandler = handler;
    fClosedData = clientData;
  }
  Boolean isReadingInBackground() const { return fHandler != nullptr; }

  // For tests: interleaved packets handed on and dropped, and the sends
  // that went out whole.
  unsigned packetsDelivered() const { return fPacketsDelivered; }
  unsigned packetsDropped() const { return fPacketsDropped; }
  unsigned sendsDone() const { return fSendsDone; }

 private:
  struct ChannelTarget {
    std::string mediumName;
    Boolean isRTCP;
    // The medium as last found, valid while Medium::closeCount() is still
    // foundAt; null until found.
    Medium* found;
    uint64_t foundAt;
  };

  Boolean connectSocket(int sock, netAddressBits address, portNumBits port, Boolean tunnelOutput);
  // One byte, from the buffered input first; waits at most until deadline
  // (monotonic ms) or, when budget is given, at most *budget ms in all (each
  // wait takes its time off). False when none came.
  Boolean readByte(unsigned char& c, int64_t deadline, int64_t* budget);
  // n bytes by deadline (monotonic ms).
  Boolean readBytes(unsigned char* to, unsigned n, int64_t deadline);
  // Waits until the input is readable: 1 readable, 0 time-out, -1 failure.
  int waitReadable(int64_t ms);
  void deliverPacket(unsigned char channel, unsigned char const* data, unsigned size);
  static void incomingHandler(void* clientData, int mask);
  void incomingHandler1(int mask);
  // One read of up to a chunk behind fInputEnd; mayWait: inside the
  // receive, when the loop lets it.
  int receiveChunk(Boolean mayWait);
  // Takes complete packets and messages off the front of fInput.
  void processInput();
  void noteClosed();

  // set once at construction
  UsageEnvironment& fEnv;
  uintptr_t fLiveId;

  unsigned fWaitMs;
  Boolean fInMemory;  // openInMemory: no socket, fInput holds all there is
  int fInputSocket;
  int fOutputSocket;
  netAddressBits fServerAddress;
  Boolean fTunnelled;
  Boolean fPeerClosed;
  Boolean fWaitsInReceive;            // the input socket is blocking, with a receive time-out, while read in background
  std::vector<unsigned char> fInput;  // bytes read ahead by the background reading, in [fInputPos, fInputEnd)
  size_t fInputPos;
  size_t fInputEnd;
  size_t fDiscard;  // bytes still to drop (an oversized message)
  std::vector<unsigned char> fPacket;
  std::map<unsigned char, ChannelTarget> fChannels;
  ServerMessageFunc* fHandler;
  ClosedFunc* fClosedHandler = nullptr;
  void* fClosedData = nullptr;
  void* fHandlerData;
  Boolean* fNotUsingCR;
  unsigned fPacketsDelivered;
  unsigned fPacketsDropped;
  unsigned fSendsDone;
  int fLastSendError;
};
