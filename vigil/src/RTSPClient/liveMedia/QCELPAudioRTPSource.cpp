#include "RTSPClient/liveMedia/QCELPAudioRTPSource.h"

#include "base/QvAssert.h"

namespace {

// 20 ms of 8000 Hz audio per frame.
constexpr unsigned kFrameTicks = 160;
constexpr unsigned kFrameUs = 20000;

}  // namespace

unsigned QCELPAudioRTPSource::frameSize(unsigned char rate) {
  static const unsigned kSizes[5] = {1, 4, 8, 17, 35};  // blank, eighth, quarter, half, full rate
  if (rate < 5) return kSizes[rate];
  return rate == kErasure ? 1 : 0;
}

QCELPAudioRTPSource* QCELPAudioRTPSource::createNew(UsageEnvironment& env, Groupsock* RTPgs,
                                                    unsigned char rtpPayloadFormat, unsigned rtpTimestampFrequency) {
  return new QCELPAudioRTPSource(env, RTPgs, rtpPayloadFormat, rtpTimestampFrequency);
}

FrameDeinterleaver* QCELPAudioRTPSource::createDeinterleaver(UsageEnvironment& env, QCELPAudioRTPSource* source) {
  return FrameDeinterleaver::createNew(env, source, {kErasure}, kFrameUs, (kMaxInterleave + 1) * kMaxFramesPerPacket);
}

QCELPAudioRTPSource::QCELPAudioRTPSource(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                                         unsigned rtpTimestampFrequency)
    : InterleavedRTPSource(env, RTPgs, rtpPayloadFormat, rtpTimestampFrequency ? rtpTimestampFrequency : 8000) {}

Boolean QCELPAudioRTPSource::processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) {
  unsigned char const* p = packet->data();
  const unsigned n = packet->dataSize();
  fFrameSizes.clear();
  fCurrentPacketBeginsFrame = fCurrentPacketCompletesFrame = True;
  if (n < 2) {
    QV_ASSERT_FAILF("QCELP packet of %u bytes dropped", n);
    return False;
  }
  const unsigned interleave = (p[0] >> 3) & 7;
  const unsigned index = p[0] & 7;
  if (interleave > kMaxInterleave || index > interleave) {
    QV_ASSERT_FAILF("QCELP packet with index %u of interleave %u dropped", index, interleave);
    return False;
  }
  for (unsigned at = 1; at < n;) {
    const unsigned size = frameSize(p[at]);
    if (size == 0 || at + size > n || fFrameSizes.sizes.size() >= kMaxFramesPerPacket) {
      QV_ASSERT_FAILF("QCELP packet with a bad frame at byte %u dropped", at);
      fFrameSizes.clear();
      return False;
    }
    fFrameSizes.sizes.push_back(size);
    at += size;
  }
  const unsigned frames = static_cast<unsigned>(fFrameSizes.sizes.size());
  setPacketPlaces(packet->rtpTimestamp() - index * kFrameTicks, index, interleave + 1, (interleave + 1) * frames);
  resultSpecialHeaderSize = 1;
  return True;
}
