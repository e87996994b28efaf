// MediaSource: a Medium that produces data. FramedSource: a source that
// delivers one frame per getNextFrame call into the caller's buffer.
//
// The RTP hooks (extension and padding callbacks, packet buffer size) do
// nothing here; RTP sources implement them, so filters and other sources
// ignore them.
//
// Threads: the stream thread only.
#pragma once

#include "RTSPClient/liveMedia/Medium.h"

// Shapes of the RTP hooks: the bytes, their count, the user pointer.
typedef void (*RTPExtCallbackFunc)(unsigned char* buf, int len, void* userData);
typedef void (*RTPPaddingCallbackFunc)(unsigned char* buf, int len, void* userData);

class MediaSource : public Medium {
 public:
  static Boolean lookupByName(UsageEnvironment& env, char const* sourceName, MediaSource*& resultSource);

  Boolean isSource() const override;
  virtual char const* MIMEtype() const;
  virtual Boolean isFramedSource() const;
  virtual Boolean isRTPSource() const;
  virtual Boolean isAMRAudioSource() const;

  virtual void setRTPExtCallbackFunction(RTPExtCallbackFunc fn, void* ud, void* buf, int buf_len);
  virtual void setRTPPaddingCallbackFunction(RTPPaddingCallbackFunc fn, void* ud);
  virtual void setBufferedPacketSize(unsigned long bufferSize);

 protected:
  explicit MediaSource(UsageEnvironment& env) : Medium(env) {}
};

class FramedSource : public MediaSource {
 public:
  typedef void(afterGettingFunc)(void* clientData, unsigned frameSize, unsigned numTruncatedBytes,
                                 TimeVal presentationTime, unsigned durationInMicroseconds);
  typedef void(onCloseFunc)(void* clientData);

  // Asks for the next frame into to (maxSize bytes). afterGettingFunc runs
  // once it is there (possibly within this call); onCloseFunc when the
  // source ends. REQUIRES: no request of this source is pending.
  void getNextFrame(unsigned char* to, unsigned maxSize, afterGettingFunc* afterGettingFunc,
                    void* afterGettingClientData, onCloseFunc* onCloseFunc, void* onCloseClientData);
  void stopGettingFrames();
  Boolean isCurrentlyAwaitingData() const { return fIsCurrentlyAwaitingData; }

  Boolean isFramedSource() const override;

  // Completes the pending request with fFrameSize etc.
  static void afterGetting(FramedSource* source);
  // Tells the consumer that the source has ended.
  static void handleClosure(void* clientData);

 protected:
  explicit FramedSource(UsageEnvironment& env);
  ~FramedSource() override;

  virtual void doGetNextFrame() = 0;
  virtual void doStopGettingFrames();

  // the request in progress
  unsigned char* fTo;
  unsigned fMaxSize;
  unsigned fFrameSize;
  unsigned fNumTruncatedBytes;
  TimeVal fPresentationTime;
  unsigned fDurationInMicroseconds;

 private:
  afterGettingFunc* fAfterGettingFunc;
  void* fAfterGettingClientData;
  onCloseFunc* fOnCloseFunc;
  void* fOnCloseClientData;
  Boolean fIsCurrentlyAwaitingData;
};
