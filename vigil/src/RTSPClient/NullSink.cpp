#include "RTSPClient/NullSink.h"

#include "base/utils.h"

NullSink* NullSink::createNew(UsageEnvironment& env, unsigned bufferSize, bool isAudio) {
  return new NullSink(env, bufferSize, isAudio);
}

NullSink::NullSink(UsageEnvironment& env, unsigned bufferSize, bool isAudio)
    : MediaSink(env),
      fBuffer(new unsigned char[bufferSize]),
      fBufferSize(bufferSize),
      bIsAudio(isAudio),
      fnGettingFrame(nullptr),
      dwUserData(nullptr),
      m_fnRTPExtCallback(nullptr),
      m_dwRTPExtUserData(nullptr),
      m_dwRTPExtBuffer(nullptr),
      m_dwRTPExtBufferLen(0),
      m_fnRTPPaddingCallback(nullptr),
      m_dwRTPPaddingUserData(nullptr) {}

NullSink::~NullSink() {
  // The source must stop writing into the buffer before it goes.
  stopPlaying();
  delete[] fBuffer;
}

void NullSink::SetCallbackFunction(fnDataCallback fn, LPVOID dw) {
  fnGettingFrame = fn;
  dwUserData = dw;
}

void NullSink::SetRTPExtCallbackFunction(fnRTPExtCallback fn, LPVOID dw, LPVOID buf, int buf_len) {
  m_fnRTPExtCallback = fn;
  m_dwRTPExtUserData = dw;
  m_dwRTPExtBuffer = buf;
  m_dwRTPExtBufferLen = buf_len;
  if (fSource != nullptr && fn != nullptr) fSource->setRTPExtCallbackFunction(fn, dw, buf, buf_len);
}

void NullSink::SetRTPPaddingCallbackFunction(fnRTPPaddingCallback fn, LPVOID dw) {
  m_fnRTPPaddingCallback = fn;
  m_dwRTPPaddingUserData = dw;
  if (fSource != nullptr && fn != nullptr) fSource->setRTPPaddingCallbackFunction(fn, dw);
}

Boolean NullSink::continuePlaying() {
  if (fSource == nullptr) return False;
  fSource->getNextFrame(fBuffer, fBufferSize, afterGettingFrame, this, onSourceClosure, this);
  return True;
}

void NullSink::afterGettingFrame(void* clientData, unsigned frameSize, unsigned, TimeVal presentationTime,
                                 unsigned) {
  static_cast<NullSink*>(clientData)->afterGettingFrame1(frameSize, presentationTime);
}

void NullSink::afterGettingFrame1(unsigned frameSize, TimeVal) {
  if (fnGettingFrame != nullptr) {
    fnGettingFrame(fBuffer, static_cast<int>(frameSize), bIsAudio ? TRUE : FALSE, GetMsCount(), dwUserData);
  }
  continuePlaying();
}
