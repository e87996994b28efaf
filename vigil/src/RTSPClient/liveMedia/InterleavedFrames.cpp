#include "RTSPClient/liveMedia/InterleavedFrames.h"

#include "base/QvAssert.h"

namespace {

// Room for the largest frame of the interleaving formats.
constexpr unsigned kMaxFrame = 4096;

TimeVal AddUs(TimeVal t, int64_t us) {
  int64_t total = static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_usec + us;
  if (total < 0) total = 0;
  TimeVal r;
  r.tv_sec = static_cast<decltype(r.tv_sec)>(total / 1000000);
  r.tv_usec = static_cast<decltype(r.tv_usec)>(total % 1000000);
  return r;
}

}  // namespace

InterleavedRTPSource::InterleavedRTPSource(UsageEnvironment& env, Groupsock* RTPgs, unsigned char rtpPayloadFormat,
                                           unsigned rtpTimestampFrequency)
    : MultiFramedRTPSource(env, RTPgs, rtpPayloadFormat, rtpTimestampFrequency,
                           new ListedFramesPacketFactory(fFrameSizes)) {}

void InterleavedRTPSource::setPacketPlaces(uint32_t group, unsigned first, unsigned stride, unsigned groupSize) {
  fGroup = group;
  fFirst = first;
  fStride = stride;
  fGroupSize = groupSize;
}

FramePlace InterleavedRTPSource::lastFramePlace() const {
  FramePlace p;
  p.group = fGroup;
  p.groupSize = fGroupSize;
  p.packetFirst = fFirst;
  const unsigned index = fFrameSizes.next > 0 ? static_cast<unsigned>(fFrameSizes.next - 1) : 0;
  p.position = fFirst + index * fStride;
  return p;
}

FrameDeinterleaver* FrameDeinterleaver::createNew(UsageEnvironment& env, InterleavedRTPSource* input,
                                                  std::vector<unsigned char> lost, unsigned frameUs,
                                                  unsigned maxGroup) {
  return new FrameDeinterleaver(env, input, std::move(lost), frameUs, maxGroup);
}

FrameDeinterleaver::FrameDeinterleaver(UsageEnvironment& env, InterleavedRTPSource* input,
                                       std::vector<unsigned char> lost, unsigned frameUs, unsigned maxGroup)
    : QueueingFilter(env, input, False, kMaxFrame),
      fInterleavedInput(input),
      fLost(std::move(lost)),
      fFrameUs(frameUs),
      fMaxGroup(maxGroup) {}

void FrameDeinterleaver::flushAtEnd() {
  if (fHaveGroup) endGroup();
}

void FrameDeinterleaver::takeInput(unsigned frameSize, unsigned numTruncatedBytes, TimeVal presentationTime) {
  if (numTruncatedBytes > 0) {
    QV_ASSERT_FAILF("interleaved frame of %u bytes dropped", frameSize + numTruncatedBytes);
    return;
  }
  const FramePlace place = fInterleavedInput->lastFramePlace();
  if (place.groupSize == 0 || place.groupSize > fMaxGroup || place.position >= place.groupSize) {
    QV_ASSERT_FAILF("interleaved frame at place %u of a group of %u dropped", place.position, place.groupSize);
    return;
  }
  if (fHaveGroup && place.group != fGroup) {
    if (static_cast<int32_t>(place.group - fGroup) < 0) {
      QV_ASSERT_FAILF("frame of an interleave group already played dropped");
      return;
    }
    endGroup();
  }
  if (!fHaveGroup) startGroup(place, presentationTime);
  if (place.groupSize > fSlots.size()) {
    // A later packet of the group holds more frames than its first.
    fSlots.resize(place.groupSize);
    fFilled.resize(place.groupSize, false);
  }
  if (fFilled[place.position]) {
    QV_ASSERT_FAILF("second frame for interleave place %u dropped", place.position);
    return;
  }
  fSlots[place.position].assign(fInBuf.begin(), fInBuf.begin() + frameSize);
  fFilled[place.position] = true;
  if (++fFilledCount == fSlots.size()) endGroup();
}

void FrameDeinterleaver::startGroup(const FramePlace& place, TimeVal presentationTime) {
  fHaveGroup = true;
  fGroup = place.group;
  // The frames of a packet share its time, which is its first frame's.
  fGroupTime = AddUs(presentationTime, -static_cast<int64_t>(place.packetFirst) * fFrameUs);
  fSlots.assign(place.groupSize, {});
  fFilled.assign(place.groupSize, false);
  fFilledCount = 0;
}

void FrameDeinterleaver::endGroup() {
  for (size_t i = 0; i < fSlots.size(); ++i) {
    queueFrame(fFilled[i] ? std::move(fSlots[i]) : fLost, AddUs(fGroupTime, static_cast<int64_t>(i) * fFrameUs),
               fFrameUs);
  }
  fHaveGroup = false;
  fSlots.clear();
  fFilled.clear();
  fFilledCount = 0;
}
