// MP3 audio over RTP as application data units (RFC 5219, "MPA-ROBUST",
// and its draft form "X-MP3-DRAFT-00"). An ADU is one MP3 frame's header,
// CRC and side information followed by all of that frame's main data, so
// a lost packet takes no other frame's data with it; the side
// information's back-pointer says where the main data began in the
// original frame stream.
//
// - MP3ADURTPSource: ADUs each behind a descriptor (C: a continuation of
//   the ADU begun in the packet before; T: a 14-bit size instead of a
//   6-bit one). An ADU too large for one packet is begun alone in it and
//   continued in the next ones.
// - MP3ADUDeinterleaver: with interleaving, the first 11 bits of an ADU's
//   header (the sync bits) carry an 8-bit index and a 3-bit cycle count;
//   the ADUs of a cycle go out in index order once the next cycle begins,
//   their sync bits restored. ADUs whose sync bits stand are passed on.
// - MP3FromADUSource: lays the ADUs' main data out again in MP3 frames of
//   the sizes their headers give, each frame's back-pointer rewritten to
//   where its data now begins (and its CRC recomputed). A frame goes out
//   once no later ADU can put data into it.
//
// Damaged input is dropped with an assertion line and the stream goes on:
// a descriptor or ADU that runs past its packet, a continuation without
// its beginning, an empty payload, a header that is not MPEG layer III, an
// ADU shorter than its header and side information, an ADU whose data
// cannot be placed (its back-pointer reaches before the first frame's
// data, or past what the bit reservoir holds, and the data does not fit
// its own frame).
//
// Threads: the stream thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "RTSPClient/liveMedia/FramedFilter.h"
#include "RTSPClient/liveMedia/MultiFramedRTPSource.h"

// What an MP3 (MPEG audio layer III) frame header says.
struct MP3FrameHeader {
  bool mpeg1 = false;      // else MPEG-2 or 2.5
  bool crc = false;        // a 16-bit CRC follows the header
  unsigned frameSize = 0;  // the whole frame in bytes
  unsigned sideInfoSize = 0;
  unsigned sampleRate = 0;
  unsigned samples = 0;  // per frame
  // Header, CRC and side information.
  unsigned headerSize() const { return 4 + (crc ? 2 : 0) + sideInfoSize; }
};

// False when the 4 bytes are no valid layer III header (sync bits
// included).
bool ParseMP3FrameHeader(unsigned char const* p, MP3FrameHeader& out);

class MP3ADURTPSource : public MultiFramedRTPSource {
 public:
  static MP3ADURTPSource* createNew(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                                    unsigned rtpTimestampFrequency);
  char const* MIMEtype() const override { return "audio/MPA-ROBUST"; }

 protected:
  MP3ADURTPSource(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                  unsigned rtpTimestampFrequency);
  Boolean processSpecialHeader(BufferedPacket* packet, unsigned& resultSpecialHeaderSize) override;

 private:
  unsigned fFragmentLeft = 0;  // bytes of a begun ADU still to come
};

class MP3ADUDeinterleaver : public QueueingFilter {
 public:
  static MP3ADUDeinterleaver* createNew(UsageEnvironment& env, FramedSource* input, Boolean ownsInput);
  char const* MIMEtype() const override { return "audio/MPA-ROBUST"; }

 protected:
  MP3ADUDeinterleaver(UsageEnvironment& env, FramedSource* input, Boolean ownsInput);
  void takeInput(unsigned frameSize, unsigned numTruncatedBytes, TimeVal presentationTime) override;
  void flushAtEnd() override;

 private:
  struct Unit {
    std::vector<unsigned char> data;
    TimeVal time;
  };
  void endCycle();

  bool fHaveCycle = false;
  unsigned fCycle = 0;
  std::vector<Unit> fSlots;  // by index
  std::vector<bool> fFilled;
};

class MP3FromADUSource : public QueueingFilter {
 public:
  static MP3FromADUSource* createNew(UsageEnvironment& env, FramedSource* input, Boolean ownsInput);
  char const* MIMEtype() const override { return "audio/MPEG"; }

 protected:
  MP3FromADUSource(UsageEnvironment& env, FramedSource* input, Boolean ownsInput);
  void takeInput(unsigned frameSize, unsigned numTruncatedBytes, TimeVal presentationTime) override;
  void flushAtEnd() override;

 private:
  struct Frame {
    std::vector<unsigned char> bytes;  // header, CRC, side information, data area
    unsigned headerSize;
    long long dataStart;  // the data area's place in the main-data stream
    TimeVal time;
    unsigned durationUs;
  };
  void take(unsigned aduSize, TimeVal presentationTime);
  // Puts main data at stream position pos into the pending frames.
  void place(long long pos, unsigned char const* data, unsigned n);
  // Queues the frames no later data can reach (all: every one).
  void release(bool all);

  std::deque<Frame> fPending;
  long long fStreamEnd = 0;  // where the next frame's data area begins
  long long fDataEnd = 0;    // after the main data placed last
};
