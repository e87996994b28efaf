// NullSink: the frame sink of a subsession that gets no H.264 sink. It asks
// its source for one frame at a time into a buffer of its own and hands each
// frame, as it came, to the driver's frame callback.
//
// Threads: the stream thread of its source only; the frame callback runs
// there, synchronously. Made by createNew, released with Medium::close (the
// buffer is freed then). The bytes handed over are valid only during the call.
#pragma once

#include "RTSPClient/FrameCallbackSink.h"

class NullSink : public FrameCallbackSink {
 public:
  static NullSink* createNew(UsageEnvironment& env, unsigned bufferSize, bool isAudio);

 protected:
  NullSink(UsageEnvironment& env, unsigned bufferSize, bool isAudio);
  ~NullSink() override;

  Boolean continuePlaying() override;
  static void afterGettingFrame(void* clientData, unsigned frameSize, unsigned numTruncatedBytes,
                                TimeVal presentationTime, unsigned durationInMicroseconds);
  virtual void afterGettingFrame1(unsigned frameSize, TimeVal presentationTime);

  // set once at construction
  unsigned char* fBuffer;  // owned
  unsigned int fBufferSize;
  bool bIsAudio;
};
