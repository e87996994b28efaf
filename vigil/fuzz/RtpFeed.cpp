#include "RtpFeed.h"

#include <cstring>
#include <vector>

#include "RTSPClient/H264NullSink.h"
#include "RTSPClient/H264NullSink2.h"
#include "RTSPClient/NullSink.h"
#include "RTSPClient/RTSPSourceImp.h"
#include "RTSPClient/liveMedia/MediaSession.h"
#include "RTSPClient/liveMedia/RTCP.h"
#include "RTSPClient/liveMedia/RTPSource.h"
#include "StreamFuzz.h"

namespace {

// Not a descriptor: interleaved mode only compares it.
constexpr int kStreamSocket = 0x3fffffff;

volatile unsigned g_sink;

void Touch(const BYTE* data, int length) {
  unsigned sum = 0;
  for (int i = 0; i < length; ++i) sum += data[i];
  g_sink = g_sink + sum;
}

void OnFrame(BYTE* frame, int length, BOOL, DWORD, LPVOID) { Touch(frame, length); }
void OnExtension(BYTE* ext, int length, LPVOID) { Touch(ext, length); }
void OnPadding(BYTE* padding, int length, LPVOID) { Touch(padding, length); }

void OnBye(void*) { g_sink = g_sink + 1; }

Boolean DropWrite(void*, int, unsigned char, unsigned char const*, unsigned) { return True; }

bool IsVideo(MediaSubsession* sub) { return strcmp(sub->mediumName(), "video") == 0; }

}  // namespace

namespace vigilfuzz {

void FeedRtp(const std::string& sdp, CFuzzInput& in) {
  const uint8_t flags = in.Byte();

  CStreamLoop loop;
  MediaSession* session = MediaSession::createNew(loop.env(), sdp.c_str());
  if (session == nullptr) return;
  MediaSubsessionIterator it(*session);
  MediaSubsession* sub = it.next();
  // Sockets of a multicast session would join its group: no traffic may
  // leave this machine, so such sessions are only parsed.
  if (sub == nullptr || sub->isSSM() || IsMulticastAddress(sub->connectionEndpointAddress()) || !sub->initiate(-1)) {
    Medium::close(session);
    return;
  }
  if (sub->rtpSource() != nullptr) sub->rtpSource()->setPacketReorderingThresholdTime(1000000);

  const bool video = IsVideo(sub);
  const unsigned sinkSize = (flags & 1) ? 2000 : (video ? 0x40000 : 0x14000);
  const char* sprop = sub->fmtp_spropparametersets();
  FrameCallbackSink* sink;
  if (video && strcmp(sub->codecName(), "H264") == 0 && sprop != nullptr) {
    H264NullSink* h = (flags & 2) ? H264NullSink2::createNew(loop.env(), sinkSize, !video)
                                  : H264NullSink::createNew(loop.env(), sinkSize, !video);
    h->SetCallbackFunction(OnFrame, nullptr);
    if (sprop[0] != '\0') {
      unsigned n = 0;
      unsigned char* params = parseH264ConfigStr(sprop, n);
      h->addData(params, static_cast<int>(n));
      delete[] params;
    }
    sink = h;
  } else {
    NullSink* plain = NullSink::createNew(loop.env(), sinkSize, !video);
    plain->SetCallbackFunction(OnFrame, nullptr);
    sink = plain;
  }
  FramedSource* source = sub->readSource();
  if (video) source->setBufferedPacketSize(sinkSize);
  sink->startPlaying(*source, nullptr, nullptr);
  std::vector<BYTE> extBuffer((flags & 4) ? 16 : 1024);
  if (flags & 8)
    sink->SetRTPExtCallbackFunction(OnExtension, nullptr, extBuffer.data(), static_cast<int>(extBuffer.size()));
  if (flags & 16) sink->SetRTPPaddingCallbackFunction(OnPadding, nullptr);

  RTPSource* rtp = sub->rtpSource();
  RTCPInstance* rtcp = sub->rtcpInstance();
  if (rtp != nullptr) {
    rtp->setStreamSocket(kStreamSocket, 0);
    rtp->rtpInterface().setStreamWriter(DropWrite, nullptr);
  }
  if (rtcp != nullptr) {
    rtcp->setStreamSocket(kStreamSocket, 1);
    rtcp->rtcpInterface().setStreamWriter(DropWrite, nullptr);
    rtcp->setByeHandler(OnBye, nullptr, True);
  }
  while (in.Left() > 0) {
    const uint8_t control = in.Byte();
    const std::string packet = in.Chunk();
    loop.Advance((control >> 1) * 8u);
    RTPInterface* target =
        (control & 1) ? (rtcp ? &rtcp->rtcpInterface() : nullptr) : (rtp ? &rtp->rtpInterface() : nullptr);
    if (target != nullptr) {
      target->deliverStreamPacket(reinterpret_cast<const unsigned char*>(packet.data()),
                                  static_cast<unsigned>(packet.size()));
    }
  }
  // Whatever waits in the reordering buffer comes out once its time is up.
  loop.Advance(2000);
  Medium::close(sink);
  Medium::close(session);
}

}  // namespace vigilfuzz
