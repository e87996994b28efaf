// AMRAudioRTPSource: AMR and AMR-WB audio over RTP (RFC 4867), in
// octet-aligned or bandwidth-efficient mode, with or without CRCs. Each
// delivered frame is in the storage format: one header byte (frame type and
// quality bit) and the speech bits padded to whole bytes. Interleaving and
// robust sorting are not supported: createNew refuses them.
//
// Threads: the stream thread only.
#pragma once

#include <vector>

#include "RTSPClient/liveMedia/ListedFrames.h"

class AMRAudioRTPSource : public MultiFramedRTPSource {
 public:
  static AMRAudioRTPSource* createNew(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                                      Boolean isWideband, unsigned numChannels, Boolean isOctetAligned,
                                      unsigned interleaving, Boolean robustSortingOrder, Boolean CRCsArePresent);
  char const* MIMEtype() const override { return fIsWideband ? "audio/AMR-WB" : "audio/AMR"; }
  Boolean isAMRAudioSource() const override { return True; }

  // Bits of speech of a frame type (0 for none or reserved).
  static unsigned frameBits(Boolean isWideband, unsigned frameType);

 protected:
  AMRAudioRTPSource(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat, Boolean isWideband,
                    Boolean isOctetAligned, Boolean CRCsArePresent);
  Boolean processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) override;

 private:
  Boolean fIsWideband;
  Boolean fIsOctetAligned;
  Boolean fCRCsArePresent;
  FrameSizeList fFrameSizes;  // storage-format sizes of the packet's frames
};
