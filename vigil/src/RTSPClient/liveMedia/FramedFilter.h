// FramedFilter: a FramedSource that takes its frames from another one and
// hands them on changed, reordered or regrouped (deinterleavers,
// converters). It may own its input: closing an owning filter closes the
// input too, so a chain of filters goes with its last one. A filter over a
// subsession's RTP source does not own it (the subsession closes both).
//
// Threads: the stream thread only.
#pragma once

#include <deque>
#include <vector>

#include "RTSPClient/liveMedia/MediaSource.h"

class FramedFilter : public FramedSource {
 public:
  // The RTP hooks are MediaSource's: a filter ignores them.
  FramedSource* inputSource() const { return fInputSource; }

 protected:
  FramedFilter(UsageEnvironment& env, FramedSource* input, Boolean ownsInput);
  ~FramedFilter() override;
  void doStopGettingFrames() override;

  FramedSource* fInputSource;

 private:
  Boolean fOwnsInput;
};

// A filter that reads its input a frame at a time and hands on the frames
// a queue holds, which its input frames fill (reordered, regrouped or
// converted). A request is answered from the queue, else the input is read
// until a frame is queued; when the input ends, what waits is queued and
// handed on, then the filter ends too.
class QueueingFilter : public FramedFilter {
 protected:
  QueueingFilter(UsageEnvironment& env, FramedSource* input, Boolean ownsInput, unsigned maxInputFrame);
  // One input frame, frameSize bytes in fInBuf (numTruncatedBytes more did
  // not fit).
  virtual void takeInput(unsigned frameSize, unsigned numTruncatedBytes, TimeVal presentationTime) = 0;
  // The input ended: queue whatever waits.
  virtual void flushAtEnd() = 0;
  void queueFrame(std::vector<unsigned char> data, TimeVal time, unsigned durationUs);

  std::vector<unsigned char> fInBuf;

 private:
  struct Ready {
    std::vector<unsigned char> data;
    TimeVal time;
    unsigned durationUs;
  };
  void doGetNextFrame() override;
  static void afterGettingInput(void* self, unsigned frameSize, unsigned numTruncatedBytes, TimeVal presentationTime,
                                unsigned durationInMicroseconds);
  static void inputClosed(void* self);
  bool deliverReady();

  std::deque<Ready> fReady;
  Boolean fInputEnded = False;
};
