#include "RTSPClient/liveMedia/QuickTimeGenericRTPSource.h"

#include "base/QvAssert.h"

namespace {

uint32_t Be32(unsigned char const* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

}  // namespace

QuickTimeGenericRTPSource* QuickTimeGenericRTPSource::createNew(UsageEnvironment& env, Groupsock* RTPgs,
                                                                unsigned char rtpPayloadFormat,
                                                                unsigned rtpTimestampFrequency, char const* mime) {
  return new QuickTimeGenericRTPSource(env, RTPgs, rtpPayloadFormat, rtpTimestampFrequency, mime);
}

QuickTimeGenericRTPSource::QuickTimeGenericRTPSource(UsageEnvironment& env, Groupsock* RTPgs,
                                                     unsigned char rtpPayloadFormat, unsigned rtpTimestampFrequency,
                                                     char const* mime)
    : MultiFramedRTPSource(env, RTPgs, rtpPayloadFormat, rtpTimestampFrequency, new DefaultSizePacketFactory()),
      fMIMEType(mime ? mime : "") {}

Boolean QuickTimeGenericRTPSource::processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) {
  unsigned char const* p = packet->data();
  const unsigned n = packet->dataSize();
  if (n < 4) {
    QV_ASSERT_FAILF("QuickTime packet of %u bytes dropped", n);
    return False;
  }
  const unsigned version = p[0] >> 4;
  const unsigned packing = (p[0] >> 2) & 3;
  const bool description = (p[0] & 1) != 0;
  const bool sampleInfo = (p[1] & 0x80) != 0;
  if (version != 0 || packing == 2) {
    QV_ASSERT_FAILF("QuickTime packet of version %u, packing %u dropped", version, packing);
    return False;
  }
  unsigned at = 4;
  if (description) {
    // flags (2 bytes), length (2), media type (4), time scale (4), entries
    if (at + 12 > n) {
      QV_ASSERT_FAILF("QuickTime payload description cut short");
      return False;
    }
    const unsigned length = (p[at + 2] << 8) | p[at + 3];
    if (length < 12 || at + length > n) {
      QV_ASSERT_FAILF("QuickTime payload description of %u bytes in %u", length, n - at);
      return False;
    }
    fMediaType = Be32(p + at + 4);
    fTimeScale = Be32(p + at + 8);
    at += length;
  }
  if (sampleInfo) {
    // reserved (2 bytes), length (2), entries
    if (at + 4 > n) {
      QV_ASSERT_FAILF("QuickTime sample information cut short");
      return False;
    }
    const unsigned length = (p[at + 2] << 8) | p[at + 3];
    if (length < 4 || at + length > n) {
      QV_ASSERT_FAILF("QuickTime sample information of %u bytes in %u", length, n - at);
      return False;
    }
    at += length;
  }
  fCurrentPacketBeginsFrame = fCurrentPacketCompletesFrame;
  fCurrentPacketCompletesFrame = packet->rtpMarkerBit();
  resultSpecialHeaderSize = at;
  return True;
}
