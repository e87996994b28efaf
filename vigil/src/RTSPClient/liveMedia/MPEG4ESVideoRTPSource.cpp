#include "RTSPClient/liveMedia/MPEG4ESVideoRTPSource.h"

MPEG4ESVideoRTPSource* MPEG4ESVideoRTPSource::createNew(UsageEnvironment& env, Groupsock* RTPgs,
                                                        unsigned char rtpPayloadFormat,
                                                        unsigned rtpTimestampFrequency) {
  return new MPEG4ESVideoRTPSource(env, RTPgs, rtpPayloadFormat, rtpTimestampFrequency);
}

MPEG4ESVideoRTPSource::MPEG4ESVideoRTPSource(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                                             unsigned rtpTimestampFrequency)
    : MultiFramedRTPSource(env, RTPgs, rtpPayloadFormat, rtpTimestampFrequency) {
  fHoldForFrameEnd = True;
}

Boolean MPEG4ESVideoRTPSource::processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) {
  unsigned char* p = packet->data();
  unsigned n = packet->dataSize();
  // A frame starts after a packet that ended one, or where a start code
  // stands (which also finds the next frame after a lost marker packet).
  Boolean startCode = n >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1;
  fCurrentPacketBeginsFrame = (fCurrentPacketCompletesFrame || startCode) ? True : False;
  fCurrentPacketCompletesFrame = packet->rtpMarkerBit();
  resultSpecialHeaderSize = 0;
  return True;
}

MPEG4LATMAudioRTPSource* MPEG4LATMAudioRTPSource::createNew(UsageEnvironment& env, Groupsock* RTPgs,
                                                            unsigned char rtpPayloadFormat,
                                                            unsigned rtpTimestampFrequency) {
  return new MPEG4LATMAudioRTPSource(env, RTPgs, rtpPayloadFormat, rtpTimestampFrequency);
}

MPEG4LATMAudioRTPSource::MPEG4LATMAudioRTPSource(UsageEnvironment& env, Groupsock* RTPgs,
                                                 unsigned char rtpPayloadFormat, unsigned rtpTimestampFrequency)
    : MultiFramedRTPSource(env, RTPgs, rtpPayloadFormat, rtpTimestampFrequency) {}

Boolean MPEG4LATMAudioRTPSource::processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) {
  fCurrentPacketBeginsFrame = fCurrentPacketCompletesFrame;
  fCurrentPacketCompletesFrame = packet->rtpMarkerBit();
  resultSpecialHeaderSize = 0;
  return True;
}
