/*
 * Holds a stream's frame callback and calls it with each frame's time put on the tick count, while
 * the RTP callbacks are not kept but go straight to the source.
 */
#include "RTSPClient/FrameCallbackSink.h"

#include "base/utils.h"

FrameCallbackSink::FrameCallbackSink(UsageEnvironment& env)
    : MediaSink(env), m_fnGettingFrame(nullptr), m_dwUserData(nullptr) {}

void FrameCallbackSink::SetCallbackFunction(fnDataCallback fn, LPVOID dw) {
  m_fnGettingFrame = fn;
  m_dwUserData = dw;
}

void FrameCallbackSink::SetRTPExtCallbackFunction(fnRTPExtCallback fn, LPVOID dw, LPVOID buf, int buf_len) {
  // A callback set before the sink plays a source is not remembered, so this call belongs after
  // playing has started.
  if (fSource != nullptr && fn != nullptr) fSource->setRTPExtCallbackFunction(fn, dw, buf, buf_len);
}

void FrameCallbackSink::SetRTPPaddingCallbackFunction(fnRTPPaddingCallback fn, LPVOID dw) {
  if (fSource != nullptr && fn != nullptr) fSource->setRTPPaddingCallbackFunction(fn, dw);
}

void FrameCallbackSink::HandOver(BYTE* data, int length, bool isAudio, const TimeVal& presentation) {
  if (m_fnGettingFrame == nullptr) return;
  m_fnGettingFrame(data, length, isAudio ? TRUE : FALSE, m_clock.Stamp(presentation, GetMsCount()), m_dwUserData);
}
