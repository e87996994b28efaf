// Payload formats that interleave frames over packets (QCELP, AMR with
// interleaving): the RTP source tells where each frame it delivers belongs,
// and FrameDeinterleaver, placed above it, hands the frames on in play
// order, a frame that never came replaced by the format's "lost" frame.
//
// A group is known by the RTP time of its first frame; a frame of a newer
// group ends the group before it (its missing places are lost frames), a
// frame of an older one is too late and goes. A group whose places are all
// filled goes out at once.
//
// Threads: the stream thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "RTSPClient/liveMedia/FramedFilter.h"
#include "RTSPClient/liveMedia/ListedFrames.h"

// Where a delivered frame belongs.
struct FramePlace {
  uint32_t group = 0;        // RTP time of the group's first frame
  unsigned position = 0;     // place in the group's play order
  unsigned groupSize = 0;    // places of the group
  unsigned packetFirst = 0;  // place of the first frame of the frame's packet
};

class InterleavedRTPSource : public MultiFramedRTPSource {
 public:
  // The place of the frame delivered last (valid while it is handed on).
  FramePlace lastFramePlace() const;

 protected:
  InterleavedRTPSource(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                       unsigned rtpTimestampFrequency);
  // The packet's frames go to places first, first + stride, ... of the
  // group of groupSize places that starts at group.
  void setPacketPlaces(uint32_t group, unsigned first, unsigned stride, unsigned groupSize);

  FrameSizeList fFrameSizes;  // the frame sizes of the packet in use

 private:
  uint32_t fGroup = 0;
  unsigned fFirst = 0;
  unsigned fStride = 1;
  unsigned fGroupSize = 0;
};

class FrameDeinterleaver : public QueueingFilter {
 public:
  // lost: the frame that stands for one that never came; frameUs: the
  // play time of one frame; maxGroup: the most places a group may have.
  static FrameDeinterleaver* createNew(UsageEnvironment& env, InterleavedRTPSource* input,
                                       std::vector<unsigned char> lost, unsigned frameUs, unsigned maxGroup);
  char const* MIMEtype() const override { return fInputSource->MIMEtype(); }

 protected:
  FrameDeinterleaver(UsageEnvironment& env, InterleavedRTPSource* input, std::vector<unsigned char> lost,
                     unsigned frameUs, unsigned maxGroup);
  void takeInput(unsigned frameSize, unsigned numTruncatedBytes, TimeVal presentationTime) override;
  void flushAtEnd() override;

 private:
  void startGroup(const FramePlace& place, TimeVal presentationTime);
  void endGroup();

  InterleavedRTPSource* fInterleavedInput;
  std::vector<unsigned char> fLost;
  unsigned fFrameUs;
  unsigned fMaxGroup;
  bool fHaveGroup = false;
  uint32_t fGroup = 0;
  TimeVal fGroupTime{0, 0};
  std::vector<std::vector<unsigned char>> fSlots;
  std::vector<bool> fFilled;
  unsigned fFilledCount = 0;
};
