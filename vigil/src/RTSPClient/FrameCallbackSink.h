// FrameCallbackSink: what every frame sink of a stream shares: the driver's
// frame callback, and the RTP header-extension and padding callbacks, which
// the sink passes on to the RTP source it plays (the source calls them).
//
// Threads: the stream thread of its source only; the frame callback runs
// there, synchronously. The bytes handed over are valid only during the call.
#pragma once

#include "RTSPClient/RTSPCallbacks.h"
#include "RTSPClient/StreamClock.h"
#include "RTSPClient/liveMedia/MediaSink.h"

class FrameCallbackSink : public MediaSink {
 public:
  // A null fn drops the frames.
  void SetCallbackFunction(fnDataCallback fn, LPVOID dw);
  // Handed to the source at once when the sink plays one and fn is not null;
  // otherwise ignored. buf stays owned by the driver.
  void SetRTPExtCallbackFunction(fnRTPExtCallback fn, LPVOID dw, LPVOID buf, int buf_len);
  void SetRTPPaddingCallbackFunction(fnRTPPaddingCallback fn, LPVOID dw);

 protected:
  explicit FrameCallbackSink(UsageEnvironment& env);

  // Calls the frame callback, if any, stamped with the frame's own time on
  // the tick count (StreamClock).
  void HandOver(BYTE* data, int length, bool isAudio, const TimeVal& presentation);

 private:
  fnDataCallback m_fnGettingFrame;
  LPVOID m_dwUserData;
  StreamClock m_clock;
};
