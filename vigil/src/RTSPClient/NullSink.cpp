/*
 * Pulls frames one at a time: continuePlaying asks the source to fill fBuffer, the static callback
 * leads back to the object, and afterGettingFrame1 hands the bytes over before asking again. That
 * order matters because the one buffer is reused: asking first would let the next frame overwrite
 * the bytes being delivered.
 */
#include "RTSPClient/NullSink.h"

NullSink* NullSink::createNew(UsageEnvironment& env, unsigned bufferSize, bool isAudio) {
  return new NullSink(env, bufferSize, isAudio);
}

NullSink::NullSink(UsageEnvironment& env, unsigned bufferSize, bool isAudio)
    : FrameCallbackSink(env), fBuffer(new unsigned char[bufferSize]), fBufferSize(bufferSize), bIsAudio(isAudio) {}

NullSink::~NullSink() {
  // The source must stop writing into the buffer before it goes.
  stopPlaying();
  delete[] fBuffer;
}

Boolean NullSink::continuePlaying() {
  // With no source attached nothing is requested, so the cycle does not start.
  if (fSource == nullptr) return False;
  fSource->getNextFrame(fBuffer, fBufferSize, afterGettingFrame, this, onSourceClosure, this);
  return True;
}

void NullSink::afterGettingFrame(void* clientData, unsigned frameSize, unsigned, TimeVal presentationTime, unsigned) {
  static_cast<NullSink*>(clientData)->afterGettingFrame1(frameSize, presentationTime);
}

void NullSink::afterGettingFrame1(unsigned frameSize, TimeVal presentationTime) {
  HandOver(fBuffer, static_cast<int>(frameSize), bIsAudio, presentationTime);
  continuePlaying();
}
