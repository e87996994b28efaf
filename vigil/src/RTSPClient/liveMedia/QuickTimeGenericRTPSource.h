// QuickTimeGenericRTPSource: the QuickTime generic RTP payload ("X-QT",
// "X-QUICKTIME"). Every packet starts with a 4-byte header: VER (4 bits,
// 0), PCK (2 bits, the packing scheme), S (sync sample), Q (a payload
// description follows), then L (sample-specific information follows), 7
// reserved bits and the 16-bit payload id. The payload description (flags,
// its 16-bit length counted from its first byte, media type, time scale
// and tagged entries) and the sample-specific information (16 reserved
// bits, its 16-bit length counted from its first byte, tagged entries) are
// skipped; the media data behind them is the frame, or a piece of it, and
// the marker bit ends the frame. The source keeps the last payload
// description's media type and time scale. Its packets keep 10000 bytes
// whatever packet size is asked for.
//
// Packing schemes 1 and 3 carry the data as it stands; scheme 2 (samples
// behind headers of their own) is not understood and its packets are
// dropped, as are packets of another version and packets whose header or
// lengths run past their end, each with an assertion line.
//
// Threads: the stream thread only.
#pragma once

#include <string>

#include "RTSPClient/liveMedia/MultiFramedRTPSource.h"

class QuickTimeGenericRTPSource : public MultiFramedRTPSource {
 public:
  // mime: "medium/codec" as the SDP names them.
  static QuickTimeGenericRTPSource* createNew(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                                              unsigned rtpTimestampFrequency, char const* mime);
  char const* MIMEtype() const override { return fMIMEType.c_str(); }

  // From the last payload description (0 before one came).
  uint32_t mediaType() const { return fMediaType; }
  uint32_t timeScale() const { return fTimeScale; }

 protected:
  QuickTimeGenericRTPSource(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                            unsigned rtpTimestampFrequency, char const* mime);
  Boolean processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) override;

 private:
  std::string fMIMEType;
  uint32_t fMediaType = 0;
  uint32_t fTimeScale = 0;
};
