// QCELPAudioRTPSource: PureVoice (QCELP) audio over RTP (RFC 2658). Each
// packet starts with one interleave byte (two reserved bits, LLL: the
// interleave, NNN: this packet's index in its group), followed by whole
// frames, each sized by its first (rate) byte. With an interleave L, a
// group is L+1 packets and packet N carries the group's frames N, N+L+1,
// N+2(L+1), ...; the subsession reads the frames through a
// FrameDeinterleaver, which puts them back in play order and stands an
// erasure frame (one byte, 14) in for each frame that never came.
//
// Dropped with an assertion line: an interleave above 5, an index past the
// interleave, an unknown rate, a frame cut short, a packet without frames.
//
// Threads: the stream thread only.
#pragma once

#include "RTSPClient/liveMedia/InterleavedFrames.h"

class QCELPAudioRTPSource : public InterleavedRTPSource {
 public:
  static QCELPAudioRTPSource* createNew(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                                        unsigned rtpTimestampFrequency);
  // The deinterleaved output of a QCELP source (the subsession's read source).
  static FrameDeinterleaver* createDeinterleaver(UsageEnvironment& env, QCELPAudioRTPSource* source);
  char const* MIMEtype() const override { return "audio/QCELP"; }

  // The size of a frame by its rate byte; 0 for a rate with no frame.
  static unsigned frameSize(unsigned char rate);
  static constexpr unsigned kMaxInterleave = 5;
  static constexpr unsigned kMaxFramesPerPacket = 10;
  static constexpr unsigned char kErasure = 14;

 protected:
  QCELPAudioRTPSource(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                      unsigned rtpTimestampFrequency);
  Boolean processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) override;
};
