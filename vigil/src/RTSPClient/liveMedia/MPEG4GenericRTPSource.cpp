#include "RTSPClient/liveMedia/MPEG4GenericRTPSource.h"

MPEG4GenericRTPSource* MPEG4GenericRTPSource::createNew(UsageEnvironment& env, Groupsock* RTPgs,
                                                        unsigned char rtpPayloadFormat, unsigned rtpTimestampFrequency,
                                                        char const* mediumName, char const* mode, unsigned sizeLength,
                                                        unsigned indexLength, unsigned indexDeltaLength) {
  if (sizeLength > 32 || indexLength > 32 || indexDeltaLength > 32) {
    env.setResultMsg("MPEG4-GENERIC: AU header field lengths over 32 bits");
    return nullptr;
  }
  return new MPEG4GenericRTPSource(env, RTPgs, rtpPayloadFormat, rtpTimestampFrequency, mediumName, mode, sizeLength,
                                   indexLength, indexDeltaLength);
}

MPEG4GenericRTPSource::MPEG4GenericRTPSource(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                                             unsigned rtpTimestampFrequency, char const* mediumName, char const* mode,
                                             unsigned sizeLength, unsigned indexLength, unsigned indexDeltaLength)
    : MultiFramedRTPSource(env, RTPgs, rtpPayloadFormat, rtpTimestampFrequency,
                           new ListedFramesPacketFactory(fAUSizes)),
      fMIMEType(std::string(mediumName ? mediumName : "") + "/MPEG4-GENERIC"),
      fMode(mode ? mode : ""),
      fSizeLength(sizeLength),
      fIndexLength(indexLength),
      fIndexDeltaLength(indexDeltaLength) {}

Boolean MPEG4GenericRTPSource::processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) {
  unsigned char* p = packet->data();
  unsigned n = packet->dataSize();
  fCurrentPacketBeginsFrame = fCurrentPacketCompletesFrame;
  fCurrentPacketCompletesFrame = packet->rtpMarkerBit();
  fAUSizes.clear();
  resultSpecialHeaderSize = 0;
  if (fSizeLength == 0) return True;
  if (n < 2) return False;
  unsigned headersBits = (p[0] << 8) | p[1];
  unsigned headersBytes = (headersBits + 7) / 8;
  if (n < 2 + headersBytes) return False;
  PayloadBitReader bits(p + 2, headersBits);
  while (bits.pos() < headersBits) {
    unsigned indexBits = fAUSizes.sizes.empty() ? fIndexLength : fIndexDeltaLength;
    unsigned size = bits.get(fSizeLength);
    bits.get(indexBits);
    if (bits.overrun()) return False;
    fAUSizes.sizes.push_back(size);
  }
  resultSpecialHeaderSize = 2 + headersBytes;
  return True;
}
