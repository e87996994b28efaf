// MPEG4GenericRTPSource: MPEG-4 elementary streams over RTP (RFC 3640),
// such as AAC in "AAC-hbr" or "AAC-lbr" mode. Each access unit named by an
// AU header becomes one frame; a unit fragmented over several packets is
// joined (it ends with the marker bit). Without AU headers (sizelength 0)
// the payload is the frame.
//
// Threads: the stream thread only.
#pragma once

#include <string>
#include <vector>

#include "RTSPClient/liveMedia/ListedFrames.h"

class MPEG4GenericRTPSource : public MultiFramedRTPSource {
 public:
  static MPEG4GenericRTPSource* createNew(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                                          unsigned rtpTimestampFrequency, char const* mediumName, char const* mode,
                                          unsigned sizeLength, unsigned indexLength, unsigned indexDeltaLength);
  char const* MIMEtype() const override { return fMIMEType.c_str(); }

 protected:
  MPEG4GenericRTPSource(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                        unsigned rtpTimestampFrequency, char const* mediumName, char const* mode, unsigned sizeLength,
                        unsigned indexLength, unsigned indexDeltaLength);
  Boolean processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) override;

 private:
  std::string fMIMEType;
  std::string fMode;
  unsigned fSizeLength;
  unsigned fIndexLength;
  unsigned fIndexDeltaLength;
  FrameSizeList fAUSizes;  // the AU sizes of the packet being used
};
