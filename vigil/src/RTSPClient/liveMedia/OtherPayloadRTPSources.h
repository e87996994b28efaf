// The payload formats whose special header is only stripped (or, for
// H.263+, turned back into the picture start code):
// - H263plusVideoRTPSource: H.263+ (RFC 4629); a picture starts with P set
//   and ends with the marker bit;
// - H261VideoRTPSource: H.261 (RFC 4587), a frame ends with the marker bit;
// - MPEG1or2VideoRTPSource: MPEG-1/2 video (RFC 2250), slices from the
//   B to the E bit;
// - MPEG1or2AudioRTPSource: MPEG audio (RFC 2250), one packet's payload
//   per frame;
// - AC3AudioRTPSource: AC-3 (RFC 4184), fragments joined.
//
// Threads: the stream thread only.
#pragma once

#include "RTSPClient/liveMedia/MultiFramedRTPSource.h"

#define DECLARE_HEADER_RTP_SOURCE(Name, Mime) \
  class Name : public MultiFramedRTPSource { \
   public: \
    static Name* createNew(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat, \
                           unsigned rtpTimestampFrequency) { \
      return new Name(env, RTPgs, rtpPayloadFormat, rtpTimestampFrequency); \
    } \
    char const* MIMEtype() const override { return Mime; } \
\
   protected: \
    Name(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat, unsigned rtpTimestampFrequency) \
        : MultiFramedRTPSource(env, RTPgs, rtpPayloadFormat, rtpTimestampFrequency) {} \
    Boolean processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) override; \
  };

DECLARE_HEADER_RTP_SOURCE(H263plusVideoRTPSource, "video/H263-1998")
DECLARE_HEADER_RTP_SOURCE(H261VideoRTPSource, "video/H261")
DECLARE_HEADER_RTP_SOURCE(MPEG1or2VideoRTPSource, "video/MPEG")
DECLARE_HEADER_RTP_SOURCE(MPEG1or2AudioRTPSource, "audio/MPEG")
DECLARE_HEADER_RTP_SOURCE(AC3AudioRTPSource, "audio/AC3")

#undef DECLARE_HEADER_RTP_SOURCE
