/*
 * Exercises the RTSP receive path over loopback: hand-built packets leave a plain UDP socket, and
 * a session opened from a generated SDP delivers them as frames to a sink that stores them.
 * Received packets become frames while the event loop is being stepped, so a test sends first and
 * then runs the loop until its condition holds. The sink asks for the next frame from inside the
 * callback of the previous one, which keeps the chain alive. The environment must outlive the
 * receiver, because the session and the sink are created in it.
 */
#include "RtspTestUtil.h"

#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "RTSPClient/liveMedia/RTPSource.h"
#include "base/QvClock.h"
#include "base/UdpSocket_linux.h"

namespace rtsptest {

TestLoop::TestLoop() : m_sched(BasicTaskScheduler::createNew()), m_env(BasicUsageEnvironment::createNew(*m_sched)) {}

TestLoop::~TestLoop() {
  // The environment was built on a reference to the scheduler, so it is given up before the
  // scheduler is deleted.
  m_env->reclaim();
  delete m_sched;
}

bool TestLoop::RunUntil(const std::function<bool()>& done, int timeoutMs) {
  // The budget is counted in steps, not read from a clock: 3000 ms allows 600 steps that wait up
  // to 5 ms each. The loop therefore also ends when a test has put a manual clock behind QvClock.
  for (int waited = 0; waited < timeoutMs; waited += 5) {
    if (done()) return true;
    m_sched->SingleStep(5000);
  }
  // Catches a condition that the last step made true, and is the sole check when timeoutMs is 0.
  return done();
}

void TestLoop::RunFor(int ms) {
  // The end is measured on QvClock, so the call returns only if that clock moves on while the
  // steps run.
  uint64_t end = QvClock().MonotonicMs() + ms;
  while (QvClock().MonotonicMs() < end) m_sched->SingleStep(5000);
}

CollectSink* CollectSink::createNew(UsageEnvironment& env, unsigned bufferSize, std::vector<std::string>* log) {
  return new CollectSink(env, bufferSize, log);
}

CollectSink::CollectSink(UsageEnvironment& env, unsigned bufferSize, std::vector<std::string>* log)
    : MediaSink(env), m_buffer(bufferSize), m_log(log) {}

Boolean CollectSink::continuePlaying() {
  if (fSource == nullptr) return False;
  // One buffer serves every frame. A frame longer than it is cut, and the cut bytes are reported
  // as numTruncatedBytes.
  fSource->getNextFrame(m_buffer.data(), static_cast<unsigned>(m_buffer.size()), afterGettingFrame, this,
                        onSourceClosure, this);
  return True;
}

void CollectSink::afterGettingFrame(void* clientData, unsigned frameSize, unsigned numTruncatedBytes,
                                    TimeVal presentationTime, unsigned) {
  CollectSink* self = static_cast<CollectSink*>(clientData);
  Frame f;
  // Copied out, because the request at the end of this callback lets the next frame overwrite the
  // buffer.
  f.data.assign(self->m_buffer.begin(), self->m_buffer.begin() + frameSize);
  f.truncated = numTruncatedBytes;
  f.presentationTime = presentationTime;
  self->frames.push_back(f);
  // A 100-byte frame is logged as "frame100", so a log shared with other callbacks shows which
  // came first.
  if (self->m_log) self->m_log->push_back("frame" + std::to_string(frameSize));
  // Without this new request the sink would stop after one frame.
  self->continuePlaying();
}

UdpPeer::UdpPeer(uint16_t port, const char* addr) : m_sock(NetUdpSocket()), m_port(0) {
  uint32_t a = Loopback();
  NetParseIPv4(addr, &a);
  NetBind(m_sock, a, port);
  // Port 0 lets the system choose, so the real number has to be read back after the bind.
  m_port = NetLocalPort(m_sock);
  NetSetReceiveBuffer(m_sock, 4 << 20);
}

UdpPeer::~UdpPeer() { NetClose(m_sock); }

bool UdpPeer::Send(uint16_t toPort, const Bytes& data) {
  return NetSendTo(m_sock, data.data(), static_cast<unsigned>(data.size()), Loopback(), toPort) ==
         static_cast<int>(data.size());
}

Bytes UdpPeer::Receive(int timeoutMs) {
  // A timeout, a failed wait and a datagram without payload all come back as empty Bytes.
  if (NetWaitReadable(m_sock, timeoutMs) != 1) return {};
  // Larger than any UDP payload, so no datagram is cut.
  Bytes buf(65536);
  int n = NetRecvFrom(m_sock, buf.data(), static_cast<unsigned>(buf.size()), nullptr, nullptr);
  if (n < 0) return {};
  buf.resize(static_cast<size_t>(n));
  return buf;
}

uint32_t Loopback() {
  uint32_t a = 0;
  NetParseIPv4("127.0.0.1", &a);
  return a;
}

Bytes BuildRtp(const RtpSpec& s, const Bytes& payload) {
  Bytes p;
  // Version 2 alone gives 0x80; with padding and two CSRC entries it is 0x80 + 0x20 + 2 = 0xA2.
  p.push_back(static_cast<unsigned char>((s.version << 6) | (s.padding ? 0x20 : 0) | (s.hasExtension ? 0x10 : 0) |
                                         (s.csrcCount & 0x0F)));
  p.push_back(static_cast<unsigned char>((s.marker ? 0x80 : 0) | (s.pt & 0x7F)));
  p.push_back(static_cast<unsigned char>(s.seq >> 8));
  p.push_back(static_cast<unsigned char>(s.seq));
  // Network byte order, top byte first: an ssrc of 0x11223344 goes out as 11 22 33 44.
  for (int i = 3; i >= 0; --i) p.push_back(static_cast<unsigned char>(s.ts >> (8 * i)));
  for (int i = 3; i >= 0; --i) p.push_back(static_cast<unsigned char>(s.ssrc >> (8 * i)));
  for (unsigned c = 0; c < s.csrcCount; ++c) {
    for (int i = 0; i < 4; ++i) p.push_back(static_cast<unsigned char>(0xC0 + c));
  }
  if (s.hasExtension) {
    // The length counts 32-bit words behind the 4-byte extension header, so an 8-byte body gives
    // 2. The override can announce a length that the body does not have.
    unsigned words =
        s.extLengthField >= 0 ? static_cast<unsigned>(s.extLengthField) : static_cast<unsigned>(s.extBody.size() / 4);
    p.push_back(static_cast<unsigned char>(s.extProfile >> 8));
    p.push_back(static_cast<unsigned char>(s.extProfile));
    p.push_back(static_cast<unsigned char>(words >> 8));
    p.push_back(static_cast<unsigned char>(words));
    p.insert(p.end(), s.extBody.begin(), s.extBody.end());
  }
  p.insert(p.end(), payload.begin(), payload.end());
  // The last padding byte holds the count, itself included: padding 4 appends EE EE EE 04.
  if (s.padding > 0) {
    for (unsigned i = 1; i < s.padding; ++i) p.push_back(0xEE);
    p.push_back(static_cast<unsigned char>(s.paddingCountByte >= 0 ? s.paddingCountByte : s.padding));
  }
  return p;
}

std::string VideoSdp(const std::string& codec, uint16_t port, const std::string& fmtp) {
  std::string sdp =
      "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=test\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
      "m=video " +
      std::to_string(port) + " RTP/AVP 96\r\na=rtpmap:96 " + codec + "\r\n";
  if (!fmtp.empty()) sdp += "a=fmtp:96 " + fmtp + "\r\n";
  sdp += "a=control:track1\r\n";
  return sdp;
}

bool Receiver::Open(UsageEnvironment& env, const std::string& sdp, uint16_t serverPort, unsigned sinkSize,
                    std::vector<std::string>* log, bool startSink) {
  session = MediaSession::createNew(env, sdp.c_str());
  if (session == nullptr) return false;
  MediaSubsessionIterator it(*session);
  sub = it.next();
  if (sub == nullptr || !sub->initiate(-1)) return false;
  // Set before setDestinations, which takes the RTP destination port from it.
  sub->serverPortNum = serverPort;
  sub->setDestinations(Loopback(), false);
  // Tests send bursts before they step the loop, so the packets have to wait in the kernel buffer.
  setReceiveBufferTo(env, sub->rtpSocket()->socketNum(), 4 << 20);
  sink = CollectSink::createNew(env, sinkSize, log);
  // Without startSink the source stays free for a sink of the caller's own.
  if (startSink) sink->startPlaying(*sub->readSource(), nullptr, nullptr);
  return true;
}

void Receiver::Close() {
  // The sink reads from a source that belongs to the session, so it is closed first. The pointers
  // are cleared because the destructor calls Close again.
  Medium::close(sink);
  sink = nullptr;
  Medium::close(session);
  session = nullptr;
  sub = nullptr;
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Units run from one 00 00 01 to the next, and bytes ahead of the first are dropped. For 00 00 00
// 01 67 AA 00 00 00 01 68 the codes match at 1 and 7; the zero at 6 is trimmed, which gives {67
// AA} and {68}.
std::vector<Bytes> SplitAnnexB(const Bytes& s) {
  std::vector<Bytes> nals;
  size_t i = 0;
  size_t start = std::string::npos;
  while (i + 3 <= s.size()) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      if (start != std::string::npos) {
        size_t end = i;
        while (end > start && s[end - 1] == 0) --end;  // the zero of a 4-byte start code
        nals.emplace_back(s.begin() + start, s.begin() + end);
      }
      i += 3;
      start = i;
    } else {
      ++i;
    }
  }
  // The last unit has no start code behind it, so its trailing zeros are kept.
  if (start != std::string::npos && start < s.size()) nals.emplace_back(s.begin() + start, s.end());
  return nals;
}

std::string Md5Hex(const Bytes& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_md5(), nullptr);
  std::string hex;
  char two[3];
  for (unsigned i = 0; i < len; ++i) {
    // The leading zero matters: byte 0x0A must become "0a" for the digest to keep its 32 digits.
    snprintf(two, sizeof(two), "%02x", md[i]);
    hex += two;
  }
  return hex;
}

}  // namespace rtsptest
