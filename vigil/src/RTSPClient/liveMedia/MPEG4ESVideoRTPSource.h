// RFC 3016 payloads: MPEG4ESVideoRTPSource delivers MPEG-4 visual frames
// (the configuration headers arrive in-band with the first frame);
// MPEG4LATMAudioRTPSource delivers LATM audio muxes, length fields included.
// A frame ends at the packet with the marker bit.
//
// Threads: the stream thread only.
#pragma once

#include "RTSPClient/liveMedia/MultiFramedRTPSource.h"

class MPEG4ESVideoRTPSource : public MultiFramedRTPSource {
 public:
  static MPEG4ESVideoRTPSource* createNew(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                                          unsigned rtpTimestampFrequency);
  char const* MIMEtype() const override { return "video/MP4V-ES"; }

 protected:
  MPEG4ESVideoRTPSource(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                        unsigned rtpTimestampFrequency);
  Boolean processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) override;
};

class MPEG4LATMAudioRTPSource : public MultiFramedRTPSource {
 public:
  static MPEG4LATMAudioRTPSource* createNew(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                                            unsigned rtpTimestampFrequency);
  char const* MIMEtype() const override { return "audio/MP4A-LATM"; }

 protected:
  MPEG4LATMAudioRTPSource(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                          unsigned rtpTimestampFrequency);
  Boolean processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) override;
};
