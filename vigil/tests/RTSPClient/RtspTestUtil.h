// Helpers of the RTSP client tests: an event loop with its environment, a
// sink that keeps every frame, a loopback UDP peer and an RTP packet builder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "RTSPClient/UsageEnvironment/BasicUsageEnvironment.h"
#include "RTSPClient/liveMedia/MediaSink.h"
#include "RTSPClient/liveMedia/MediaSession.h"

namespace rtsptest {

typedef std::vector<unsigned char> Bytes;

// A scheduler and an environment, torn down in order.
class TestLoop {
 public:
  TestLoop();
  ~TestLoop();
  BasicTaskScheduler& sched() { return *m_sched; }
  UsageEnvironment& env() { return *m_env; }
  // Runs steps until done() or timeoutMs of real time passed; true when done.
  bool RunUntil(const std::function<bool()>& done, int timeoutMs = 3000);
  // Runs steps for ms of real time.
  void RunFor(int ms);

 private:
  BasicTaskScheduler* m_sched;
  UsageEnvironment* m_env;
};

struct Frame {
  Bytes data;
  unsigned truncated;
  TimeVal presentationTime;
};

// Keeps every frame it gets; an optional log records the order of events.
class CollectSink : public MediaSink {
 public:
  static CollectSink* createNew(UsageEnvironment& env, unsigned bufferSize, std::vector<std::string>* log = nullptr);
  std::vector<Frame> frames;
  Boolean closed = False;

 protected:
  CollectSink(UsageEnvironment& env, unsigned bufferSize, std::vector<std::string>* log);
  Boolean continuePlaying() override;

 private:
  static void afterGettingFrame(void* clientData, unsigned frameSize, unsigned numTruncatedBytes,
                                TimeVal presentationTime, unsigned durationInMicroseconds);
  Bytes m_buffer;
  std::vector<std::string>* m_log;
};

// A UDP socket on 127.0.0.1 that plays the camera.
class UdpPeer {
 public:
  explicit UdpPeer(uint16_t port = 0, const char* addr = "127.0.0.1");
  ~UdpPeer();
  uint16_t Port() const { return m_port; }
  bool Send(uint16_t toPort, const Bytes& data);
  // One datagram within timeoutMs; empty when none.
  Bytes Receive(int timeoutMs);
  int Socket() const { return m_sock; }

 private:
  int m_sock;
  uint16_t m_port;
};

struct RtpSpec {
  unsigned char pt = 96;
  uint16_t seq = 0;
  uint32_t ts = 0;
  uint32_t ssrc = 0x11223344;
  bool marker = false;
  unsigned csrcCount = 0;
  bool hasExtension = false;
  uint16_t extProfile = 0xABAC;
  Bytes extBody;              // words of the extension (a multiple of 4)
  int extLengthField = -1;    // overrides the length field when >= 0
  unsigned padding = 0;       // padding bytes including the count byte
  int paddingCountByte = -1;  // overrides the count byte when >= 0
  unsigned version = 2;
};

Bytes BuildRtp(const RtpSpec& spec, const Bytes& payload);

uint32_t Loopback();

// An SDP with one video subsession of codec (rtpmap) at port, payload 96.
std::string VideoSdp(const std::string& codec, uint16_t port, const std::string& fmtp = "");

// Creates a session from sdp, initiates its only subsession, points it at
// 127.0.0.1:serverPort and starts a sink on it.
struct Receiver {
  MediaSession* session = nullptr;
  MediaSubsession* sub = nullptr;
  CollectSink* sink = nullptr;
  bool Open(UsageEnvironment& env, const std::string& sdp, uint16_t serverPort, unsigned sinkSize = 262144,
            std::vector<std::string>* log = nullptr, bool startSink = true);
  void Close();
  ~Receiver() { Close(); }
};

// unit behind the start code 00 00 00 01.
inline Bytes Prefixed(const Bytes& unit) {
  Bytes b{0, 0, 0, 1};
  b.reserve(b.size() + unit.size());
  b.insert(b.end(), unit.begin(), unit.end());
  return b;
}

inline Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Whole file contents.
Bytes ReadBytes(const std::string& path);
// NAL units of an Annex B stream, without their start codes.
std::vector<Bytes> SplitAnnexB(const Bytes& stream);
// MD5 of bytes as lower-case hex.
std::string Md5Hex(const Bytes& data);

}  // namespace rtsptest
