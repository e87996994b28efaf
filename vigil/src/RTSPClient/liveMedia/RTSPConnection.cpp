#include "RTSPClient/liveMedia/RTSPConnection.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "RTSPClient/liveMedia/RTCP.h"
#include "RTSPClient/liveMedia/RTPSource.h"
#include "RTSPClient/liveMedia/RTSPCommon.h"
#include "base/QvAssert.h"
#include "base/UdpSocket_linux.h"

namespace {

// Interleaved packets before a reply each renew the wait for its first byte;
// this many waits bound the whole header, so media that keeps coming cannot
// hold a request (and the stream thread) for ever.
constexpr int64_t kMaxWaitsPerHeader = 3;
// A message from the server that the background reading keeps whole.
constexpr size_t kMaxServerMessage = 20000;
// Bytes taken from the socket per background read: a read takes what a
// burst of media queued, so a wake-up costs few system calls.
constexpr unsigned kReadChunk = 65536;
// Room of the input buffer: a read chunk beside the longest unfinished
// packet ("$", channel, 16-bit length) or message left from the last read.
constexpr size_t kInputRoom = 4 * kReadChunk;
// Reads per wake-up while each fills its chunk; the loop then serves its
// other sockets and tasks before it reads on.
constexpr int kMaxReadsPerWakeUp = 4;

int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Boolean isRetry(int err) { return err == kNetErrAgain || err == kNetErrInterrupted; }

// Where the header starting at p ends (just past its empty line), or 0.
// headerCRLF tells whether it ended with CR LF CR LF.
size_t findHeaderEnd(unsigned char const* p, size_t n, Boolean notUsingCR, Boolean& headerCRLF) {
  for (size_t i = 1; i < n; ++i) {
    if (p[i] != '\n') continue;
    if (notUsingCR && p[i - 1] == '\n') {
      headerCRLF = False;
      return i + 1;
    }
    if (i >= 3 && p[i - 1] == '\r' && p[i - 2] == '\n' && p[i - 3] == '\r') {
      headerCRLF = True;
      return i + 1;
    }
  }
  return 0;
}

Boolean isLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

RTSPConnection::RTSPConnection(UsageEnvironment& env)
    : fEnv(env),
      fLiveId(registerLiveObject(this)),
      fWaitMs(5000),
      fInMemory(False),
      fInputSocket(-1),
      fOutputSocket(-1),
      fServerAddress(0),
      fTunnelled(False),
      fPeerClosed(False),
      fWaitsInReceive(False),
      fInputPos(0),
      fInputEnd(0),
      fDiscard(0),
      fHandler(nullptr),
      fHandlerData(nullptr),
      fNotUsingCR(nullptr),
      fPacketsDelivered(0),
      fPacketsDropped(0),
      fSendsDone(0),
      fLastSendError(0) {}

RTSPConnection::~RTSPConnection() {
  unregisterLiveObject(fLiveId);
  close();
}

Boolean RTSPConnection::open(netAddressBits address, portNumBits port) {
  close();
  int sock = setupStreamSocket(fEnv, Port(0), True);
  if (sock < 0) return False;
  fInputSocket = fOutputSocket = sock;
  fServerAddress = address;
  if (!connectSocket(sock, address, port, False)) {
    close();
    return False;
  }
  return True;
}

Boolean RTSPConnection::openTunnelOutput(portNumBits port) {
  int sock = setupStreamSocket(fEnv, Port(0), True);
  if (sock < 0) return False;
  if (!connectSocket(sock, fServerAddress, port, True)) {
    NetClose(sock);
    return False;
  }
  fOutputSocket = sock;
  fTunnelled = True;
  return True;
}

Boolean RTSPConnection::connectSocket(int sock, netAddressBits address, portNumBits port, Boolean tunnelOutput) {
  if (NetConnect(sock, address, port) == 0) return True;
  int err = NetLastError();
  if (err != kNetErrInProgress) {
    fEnv.setResultErrMsg("connect() failed: ", err);
    return False;
  }
  int rc;
  do {
    rc = NetWaitWritable(sock, static_cast<int>(fWaitMs));
  } while (rc < 0 && NetLastError() == kNetErrInterrupted);
  if (rc == 0) return tunnelOutput;  // the tunnel's POST side goes on; its first send decides
  if (rc < 0) return False;
  int soErr = NetSocketError(sock);
  if (soErr == 0) return True;
  // A refusal that came back while we waited is a failed connection, not a
  // camera that cannot stream.
  if (!tunnelOutput && soErr > 0) fEnv.setResultErrMsg("connect() failed: ", soErr);
  return False;
}

void RTSPConnection::openInMemory(unsigned char const* data, size_t size) {
  close();
  fInMemory = True;
  fInput.assign(data, data + size);
  fInputPos = 0;
  fInputEnd = fInput.size();
}

void RTSPConnection::close() {
  stopBackgroundReading();
  fInMemory = False;
  if (fOutputSocket >= 0 && fOutputSocket != fInputSocket) NetClose(fOutputSocket);
  if (fInputSocket >= 0) NetClose(fInputSocket);
  fInputSocket = fOutputSocket = -1;
  fTunnelled = False;
  fPeerClosed = False;
  fInput.clear();
  fInputPos = fInputEnd = 0;
  fDiscard = 0;
  fChannels.clear();
}

Boolean RTSPConnection::send(char const* data, unsigned length, Boolean encode) {
  fLastSendError = 0;
  if (fInMemory && data != nullptr && length > 0) {
    ++fSendsDone;
    return True;
  }
  if (fOutputSocket < 0 || data == nullptr || length == 0) return False;
  std::string encoded;
  char const* out = data;
  size_t total = length;
  if (encode && fTunnelled) {
    encoded = base64Encode(data, length);
    out = encoded.c_str();
    total = encoded.size();
  }
  size_t sent = 0;
  while (sent < total) {
    int rc;
    do {
      rc = NetPollException(fOutputSocket);
    } while (rc < 0 && NetLastError() == kNetErrInterrupted);
    if (rc != 0) {
      int err = NetSocketError(fOutputSocket);
      fLastSendError = rc < 0 ? NetLastError() : err > 0 ? err : 0;
      return False;
    }
    do {
      rc = NetWaitWritable(fOutputSocket, static_cast<int>(fWaitMs));
    } while (rc < 0 && NetLastError() == kNetErrInterrupted);
    if (rc <= 0) {
      fLastSendError = rc < 0 ? NetLastError() : 0;
      return False;
    }
    int n = NetSendNow(fOutputSocket, out + sent, static_cast<unsigned>(total - sent));
    if (n < 0) {
      if (isRetry(NetLastError())) continue;
      fLastSendError = NetLastError();
      return False;
    }
    sent += static_cast<size_t>(n);
  }
  ++fSendsDone;
  // Having sent, the kernel delays its ACKs of what comes next (40 ms and
  // more), expecting to carry them on a reply; a camera that holds a
  // picture's next slice for our ACK (Nagle's wait) would hold it that long.
  if (fOutputSocket == fInputSocket) NetAckNow(fOutputSocket);
  return True;
}

int RTSPConnection::waitReadable(int64_t ms) {
  if (ms < 0) ms = 0;
  if (ms > INT_MAX) ms = INT_MAX;
  int64_t end = nowMs() + ms;
  for (;;) {
    int rc = NetWaitReadable(fInputSocket, static_cast<int>(ms));
    if (rc >= 0 || NetLastError() != kNetErrInterrupted) return rc;
    ms = end - nowMs();
    if (ms < 0) ms = 0;
  }
}

void RTSPConnection::noteClosed() {
  const Boolean first = !fPeerClosed;
  fPeerClosed = True;
  stopBackgroundReading();
  if (first && fClosedHandler != nullptr) fClosedHandler(fClosedData);
}

Boolean RTSPConnection::readByte(unsigned char& c, int64_t deadline, int64_t* budget) {
  if (fInputPos < fInputEnd) {
    c = fInput[fInputPos++];
    return True;
  }
  for (;;) {
    if (fPeerClosed || fInputSocket < 0) return False;
    int n = NetRecvNow(fInputSocket, &c, 1, nullptr, nullptr);
    if (n == 1) return True;
    if (n == 0 || !isRetry(NetLastError())) {
      noteClosed();
      return False;
    }
    int64_t start = nowMs();
    int64_t wait = budget != nullptr ? *budget : deadline - start;
    if (wait <= 0) {
      QV_ASSERT_FAIL();
      return False;
    }
    int rc = waitReadable(wait);
    if (budget != nullptr) {
      *budget -= nowMs() - start;
      if (*budget < 0) *budget = 0;
    }
    if (rc == 0) QV_ASSERT_FAIL();
    if (rc <= 0) return False;
  }
}

Boolean RTSPConnection::readBytes(unsigned char* to, unsigned n, int64_t deadline) {
  unsigned got = 0;
  while (got < n && fInputPos < fInputEnd) to[got++] = fInput[fInputPos++];
  while (got < n) {
    if (fPeerClosed || fInputSocket < 0) return False;
    int r = NetRecvNow(fInputSocket, to + got, n - got, nullptr, nullptr);
    if (r > 0) {
      got += static_cast<unsigned>(r);
      continue;
    }
    if (r == 0 || !isRetry(NetLastError())) {
      noteClosed();
      return False;
    }
    int rc = waitReadable(deadline - nowMs());
    if (rc == 0) QV_ASSERT_FAIL();
    if (rc <= 0) return False;
  }
  return True;
}

int RTSPConnection::readHeader(char* buf, unsigned bufSize, Boolean& notUsingCR) {
  if (bufSize == 0) {
    fEnv.setResultMsg("no room for a response");
    return -1;
  }
  buf[0] = '\0';
  int64_t cap = nowMs() + kMaxWaitsPerHeader * static_cast<int64_t>(fWaitMs);
  unsigned char c = 0;
  // Steps before the first byte of the header: CR and LF are skipped, and
  // interleaved packets handed on, each renewing the wait.
  for (;;) {
    int64_t deadline = nowMs() + fWaitMs;
    if (deadline > cap) deadline = cap;
    if (!readByte(c, deadline, nullptr)) {
      fEnv.setResultMsg(fPeerClosed ? "connection closed by the server" : "no response in time");
      return -1;
    }
    if (c == '\r' || c == '\n') continue;
    if (c != '$') break;
    unsigned char head[3];
    if (!readBytes(head, 3, deadline)) {
      fEnv.setResultMsg("interleaved packet was truncated");
      return -1;
    }
    unsigned size = (static_cast<unsigned>(head[1]) << 8) | head[2];
    fPacket.resize(size > 0 ? size : 1);
    if (!readBytes(fPacket.data(), size, deadline)) {
      fEnv.setResultMsg("interleaved packet was truncated");
      return -1;
    }
    deliverPacket(head[0], fPacket.data(), size);
  }
  // The rest, byte by byte, so nothing after the header leaves the socket;
  // one wait's worth of waiting covers all of it.
  int64_t budget = fWaitMs;
  unsigned n = 0;
  for (;;) {
    buf[n++] = static_cast<char>(c);
    Boolean end = False;
    if (notUsingCR && n >= 2 && buf[n - 2] == '\n' && buf[n - 1] == '\n') end = True;
    if (n >= 4 && memcmp(buf + n - 4, "\r\n\r\n", 4) == 0) {
      end = True;
      notUsingCR = False;  // a camera that ends with CR LF is read as one for good
    }
    if (end) {
      buf[n] = '\0';
      return static_cast<int>(n);
    }
    if (n >= bufSize) {
      buf[n < bufSize ? n : bufSize] = '\0';
      fEnv.setResultMsg("We received a response not ending with <CR><LF><CR><LF>");
      return -1;
    }
    if (!readByte(c, 0, &budget)) {
      buf[n] = '\0';
      fEnv.setResultMsg("RTSP response was truncated. We received a response not ending with <CR><LF><CR><LF>");
      return -1;
    }
  }
}

Boolean RTSPConnection::readBody(char* buf, unsigned length) {
  unsigned got = 0;
  while (got < length && fInputPos < fInputEnd) buf[got++] = static_cast<char>(fInput[fInputPos++]);
  while (got < length) {
    if (fPeerClosed || fInputSocket < 0) {
      fEnv.setResultMsg("connection closed by the server in the middle of a body");
      return False;
    }
    int r = NetRecvNow(fInputSocket, buf + got, length - got, nullptr, nullptr);
    if (r > 0) {
      got += static_cast<unsigned>(r);
      continue;
    }
    if (r == 0 || !isRetry(NetLastError())) {
      noteClosed();
      continue;
    }
    int rc = waitReadable(fWaitMs);
    if (rc <= 0) {
      if (rc == 0) QV_ASSERT_FAIL();
      fEnv.setResultMsg("body was truncated");
      return False;
    }
  }
  return True;
}

void RTSPConnection::registerChannel(unsigned char channel, Medium* medium, Boolean isRTCP) {
  if (medium == nullptr) return;
  fChannels[channel] = ChannelTarget{medium->name(), isRTCP, nullptr, 0};
}

void RTSPConnection::deliverPacket(unsigned char channel, unsigned char const* data, unsigned size) {
  auto it = fChannels.find(channel);
  if (it == fChannels.end()) {
    ++fPacketsDropped;
    return;
  }
  // Found again by name only after some medium was closed; quietly, as a
  // miss must not overwrite the result message of the request being read.
  ChannelTarget& target = it->second;
  uint64_t closes = Medium::closeCount();
  if (target.found == nullptr || target.foundAt != closes) {
    target.found = Medium::find(fEnv, target.mediumName.c_str());
    target.foundAt = closes;
  }
  Medium* medium = target.found;
  if (medium == nullptr) {
    fChannels.erase(it);
    ++fPacketsDropped;
    return;
  }
  RTPInterface& iface = target.isRTCP ? static_cast<RTCPInstance*>(medium)->rtcpInterface()
                                      : static_cast<RTPSource*>(medium)->rtpInterface();
  if (!iface.isStreamMode() || iface.streamSocketNum() != fInputSocket || !iface.isReading()) {
    ++fPacketsDropped;
    return;
  }
  ++fPacketsDelivered;
  iface.deliverStreamPacket(data, size);
}

Boolean RTSPConnection::writeInterleaved(void* ctx, int, unsigned char channelId, unsigned char const* data,
                                         unsigned size) {
  RTSPConnection* self = static_cast<RTSPConnection*>(lookupLiveObject(reinterpret_cast<uintptr_t>(ctx)));
  if (self == nullptr || self->fOutputSocket < 0 || size > 0xFFFF) return False;
  std::string frame;
  frame.reserve(4 + size);
  frame += '$';
  frame += static_cast<char>(channelId);
  frame += static_cast<char>(size >> 8);
  frame += static_cast<char>(size & 0xFF);
  frame.append(reinterpret_cast<char const*>(data), size);
  return self->send(frame.data(), static_cast<unsigned>(frame.size()), True);
}

void RTSPConnection::startBackgroundReading(ServerMessageFunc* handler, void* clientData, Boolean* notUsingCR) {
  if (!isOpen() || fPeerClosed) return;
  fHandler = handler;
  fHandlerData = clientData;
  fNotUsingCR = notUsingCR;
  if (fInputSocket >= 0) {
    // The loop may let the read wait inside the receive; every other read
    // and send of the connection says it does not wait.
    fWaitsInReceive = NetSetReceiveWait(fInputSocket, TaskScheduler::kReceiveWaitMs) ? True : False;
    int conditions = TaskScheduler::SOCKET_READABLE;
    if (fWaitsInReceive) conditions |= TaskScheduler::SOCKET_WAIT_IN_RECEIVE;
    fEnv.taskScheduler().setBackgroundHandling(fInputSocket, conditions, incomingHandler, this);
  }
  processInput();
}

void RTSPConnection::stopBackgroundReading() {
  if (fHandler == nullptr) return;
  if (fInputSocket >= 0) {
    fEnv.taskScheduler().turnOffBackgroundReadHandling(fInputSocket);
    if (fWaitsInReceive) NetSetNonBlocking(fInputSocket);
  }
  fWaitsInReceive = False;
  fHandler = nullptr;
  fHandlerData = nullptr;
  fNotUsingCR = nullptr;
}

void RTSPConnection::incomingHandler(void* clientData, int mask) {
  static_cast<RTSPConnection*>(clientData)->incomingHandler1(mask);
}

int RTSPConnection::receiveChunk(Boolean mayWait) {
  unsigned char* to = fInput.data() + fInputEnd;
  TaskScheduler& scheduler = fEnv.taskScheduler();
  if (!mayWait || !scheduler.beginReceiveWait()) return NetRecvNow(fInputSocket, to, kReadChunk, nullptr, nullptr);
  int n = NetRecvFrom(fInputSocket, to, kReadChunk, nullptr, nullptr);
  int err = n < 0 ? NetLastError() : 0;
  scheduler.endReceiveWait(err == kNetErrAgain ? True : False);
  return n;
}

void RTSPConnection::incomingHandler1(int mask) {
  for (int reads = 0; reads < kMaxReadsPerWakeUp; ++reads) {
    if (fInputSocket < 0 || fHandler == nullptr) return;
    // The unread rest moves to the front, so a whole chunk always fits
    // behind it; the buffer is made once, at its full room.
    if (fInputPos > 0) {
      memmove(fInput.data(), fInput.data() + fInputPos, fInputEnd - fInputPos);
      fInputEnd -= fInputPos;
      fInputPos = 0;
    }
    if (fInput.size() < kInputRoom) fInput.resize(kInputRoom);
    // Only the first read may wait: the others take what a full one left.
    int n = receiveChunk(reads == 0 && (mask & TaskScheduler::SOCKET_WAIT_IN_RECEIVE) != 0);
    if (n == 0 || (n < 0 && !isRetry(NetLastError()))) {
      noteClosed();
      return;
    }
    if (n < 0) return;
    fInputEnd += static_cast<size_t>(n);
    processInput();
    if (static_cast<unsigned>(n) < kReadChunk) return;
  }
}

void RTSPConnection::processInput() {
  while (fHandler != nullptr && fInputPos < fInputEnd) {
    unsigned char* p = fInput.data() + fInputPos;
    size_t avail = fInputEnd - fInputPos;
    if (fDiscard > 0) {
      size_t k = fDiscard < avail ? fDiscard : avail;
      fInputPos += k;
      fDiscard -= k;
      continue;
    }
    if (p[0] == '$') {
      if (avail < 4) break;
      unsigned size = (static_cast<unsigned>(p[2]) << 8) | p[3];
      if (avail < 4 + static_cast<size_t>(size)) break;
      // Move on first: delivery runs the frame callbacks, which may read
      // from this connection themselves.
      fInputPos += 4 + size;
      deliverPacket(p[1], p + 4, size);
      continue;
    }
    if (!isLetter(p[0])) {
      ++fInputPos;  // line ends between packets, or noise: look for the next frame
      continue;
    }
    Boolean headerCRLF = False;
    size_t header = findHeaderEnd(p, avail, fNotUsingCR != nullptr && *fNotUsingCR, headerCRLF);
    if (header == 0) {
      if (avail < kMaxServerMessage) break;
      // Dropped up to the next possible packet start in one step: a byte at a
      // time, a camera sending noise would write a log line per byte.
      void const* next = memchr(p + 1, '$', avail - 1);
      size_t drop = next != nullptr ? static_cast<size_t>(static_cast<unsigned char const*>(next) - p) : avail;
      QV_ASSERT_FAILF("server message without an end within %u bytes: %zu bytes dropped",
                      static_cast<unsigned>(kMaxServerMessage), drop);
      fInputPos += drop;
      continue;
    }
    std::string text(reinterpret_cast<char const*>(p), header);
    long body = contentLengthOf(text.c_str());
    if (body < 0) body = 0;
    if (header + static_cast<size_t>(body) > kMaxServerMessage) {
      QV_ASSERT_FAILF("server message of %ld body bytes dropped", body);
      fInputPos += header;
      fDiscard = static_cast<size_t>(body);
      continue;
    }
    if (avail < header + static_cast<size_t>(body)) break;
    text.assign(reinterpret_cast<char const*>(p), header + static_cast<size_t>(body));
    fInputPos += text.size();
    if (headerCRLF && fNotUsingCR != nullptr) *fNotUsingCR = False;
    fHandler(fHandlerData, &text[0], static_cast<unsigned>(text.size()));
  }
  if (fInputPos >= fInputEnd) fInputPos = fInputEnd = 0;
}
