// H264VideoRTPSource: H.264 video over RTP (RFC 6184). Delivers one NAL
// unit per frame, without a start code: single units as they come,
// aggregation packets (STAP-A, STAP-B, MTAP16, MTAP24) split, fragments
// (FU-A, FU-B) joined with their NAL header rebuilt. A unit that lost a
// fragment is dropped whole. Packets are 10000 bytes whatever size is asked.
//
// Threads: the stream thread only.
#pragma once

#include "RTSPClient/liveMedia/MultiFramedRTPSource.h"

class H264VideoRTPSource : public MultiFramedRTPSource {
 public:
  static H264VideoRTPSource* createNew(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                                       unsigned rtpTimestampFrequency = 90000);
  char const* MIMEtype() const override { return "video/H264"; }
  unsigned char curPacketNALUnitType() const { return fCurPacketNALUnitType; }

 protected:
  H264VideoRTPSource(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                     unsigned rtpTimestampFrequency);
  Boolean processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) override;

 private:
  friend class H264BufferedPacket;
  unsigned char fCurPacketNALUnitType;
};
