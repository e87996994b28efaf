// AMRAudioRTPSource: AMR and AMR-WB audio over RTP (RFC 4867), in
// octet-aligned or bandwidth-efficient mode, with or without CRCs, with
// robust sorting and with interleaving (both octet-aligned only). Each
// delivered frame is in the storage format: one header byte (frame type
// and quality bit) and the speech bits padded to whole bytes.
//
// With robust sorting the speech octets of a packet's frames come in turn
// (every frame's first octet, then every second one, ...); the source puts
// each frame back together. With interleaving, a packet's ILL/ILP byte
// places its frames at ILP, ILP+ILL+1, ... of an interleave group; the
// subsession then reads through a FrameDeinterleaver, which puts them in
// play order and stands a NO_DATA frame in for each one that never came.
// A packet whose ILP is past its ILL, or whose header or speech bits run
// past its end, is dropped with an assertion line.
//
// Threads: the stream thread only.
#pragma once

#include <vector>

#include "RTSPClient/liveMedia/InterleavedFrames.h"

class AMRAudioRTPSource : public InterleavedRTPSource {
 public:
  static AMRAudioRTPSource* createNew(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                                      Boolean isWideband, unsigned numChannels, Boolean isOctetAligned,
                                      unsigned interleaving, Boolean robustSortingOrder, Boolean CRCsArePresent);
  // The play-order output of an interleaving source (the subsession's read source).
  static FrameDeinterleaver* createDeinterleaver(UsageEnvironment& env, AMRAudioRTPSource* source);
  char const* MIMEtype() const override { return fIsWideband ? "audio/AMR-WB" : "audio/AMR"; }
  Boolean isAMRAudioSource() const override { return True; }
  Boolean isInterleaved() const { return fInterleaved; }

  // Bits of speech of a frame type (0 for none or reserved).
  static unsigned frameBits(Boolean isWideband, unsigned frameType);
  // The storage-format frame for one that never came: NO_DATA.
  static constexpr unsigned char kNoData = 0x7C;

 protected:
  AMRAudioRTPSource(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat, Boolean isWideband,
                    Boolean isOctetAligned, Boolean interleaved, Boolean robustSorting, Boolean CRCsArePresent);
  Boolean processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) override;

 private:
  Boolean fIsWideband;
  Boolean fIsOctetAligned;
  Boolean fInterleaved;
  Boolean fRobustSorting;
  Boolean fCRCsArePresent;
};
