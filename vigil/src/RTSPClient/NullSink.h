// NullSink: the frame sink of a subsession that gets no H.264 sink. It asks
// its source for one frame at a time into a buffer of its own and hands each
// frame, as it came, to the driver's frame callback.
//
// The RTP header-extension and padding callbacks are not called here: the
// sink passes them on to the RTP source it plays, which calls them.
//
// Threads: the stream thread of its source only; the frame callback runs
// there, synchronously. Made by createNew, released with Medium::close (the
// buffer is freed then). The bytes handed over are valid only during the call.
#pragma once

#include "RTSPClient/RTSPCallbacks.h"
#include "RTSPClient/liveMedia/MediaSink.h"

class NullSink : public MediaSink {
 public:
  static NullSink* createNew(UsageEnvironment& env, unsigned bufferSize, bool isAudio);

  // A null fn drops the frames.
  void SetCallbackFunction(fnDataCallback fn, LPVOID dw);
  // Stored; handed to the source at once when the sink plays one and fn is
  // not null.
  void SetRTPExtCallbackFunction(fnRTPExtCallback fn, LPVOID dw, LPVOID buf, int buf_len);
  void SetRTPPaddingCallbackFunction(fnRTPPaddingCallback fn, LPVOID dw);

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

  fnDataCallback fnGettingFrame;
  LPVOID dwUserData;
  fnRTPExtCallback m_fnRTPExtCallback;
  LPVOID m_dwRTPExtUserData;
  LPVOID m_dwRTPExtBuffer;  // owned by the driver
  int m_dwRTPExtBufferLen;
  fnRTPPaddingCallback m_fnRTPPaddingCallback;
  LPVOID m_dwRTPPaddingUserData;
};
