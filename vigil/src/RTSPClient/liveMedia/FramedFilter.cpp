#include "RTSPClient/liveMedia/FramedFilter.h"

#include <cstring>

FramedFilter::FramedFilter(UsageEnvironment& env, FramedSource* input, Boolean ownsInput)
    : FramedSource(env), fInputSource(input), fOwnsInput(ownsInput) {}

FramedFilter::~FramedFilter() {
  if (fOwnsInput) {
    Medium::close(fInputSource);
  } else if (fInputSource != nullptr) {
    // The input lives on; it must not call back into this filter.
    fInputSource->stopGettingFrames();
  }
}

void FramedFilter::doStopGettingFrames() {
  if (fInputSource != nullptr) fInputSource->stopGettingFrames();
}

QueueingFilter::QueueingFilter(UsageEnvironment& env, FramedSource* input, Boolean ownsInput, unsigned maxInputFrame)
    : FramedFilter(env, input, ownsInput), fInBuf(maxInputFrame) {}

void QueueingFilter::queueFrame(std::vector<unsigned char> data, TimeVal time, unsigned durationUs) {
  fReady.push_back(Ready{std::move(data), time, durationUs});
}

void QueueingFilter::doGetNextFrame() {
  if (deliverReady()) return;
  if (fInputEnded) {
    handleClosure(this);
    return;
  }
  fInputSource->getNextFrame(fInBuf.data(), static_cast<unsigned>(fInBuf.size()), afterGettingInput, this, inputClosed,
                             this);
}

void QueueingFilter::afterGettingInput(void* self, unsigned frameSize, unsigned numTruncatedBytes,
                                       TimeVal presentationTime, unsigned /*durationInMicroseconds*/) {
  QueueingFilter* f = static_cast<QueueingFilter*>(self);
  f->takeInput(frameSize, numTruncatedBytes, presentationTime);
  f->doGetNextFrame();
}

void QueueingFilter::inputClosed(void* self) {
  QueueingFilter* f = static_cast<QueueingFilter*>(self);
  f->fInputEnded = True;
  f->flushAtEnd();
  f->doGetNextFrame();
}

bool QueueingFilter::deliverReady() {
  if (fReady.empty()) return false;
  Ready r = std::move(fReady.front());
  fReady.pop_front();
  const unsigned size = static_cast<unsigned>(r.data.size());
  fFrameSize = size <= fMaxSize ? size : fMaxSize;
  fNumTruncatedBytes = size - fFrameSize;
  if (fFrameSize > 0) memcpy(fTo, r.data.data(), fFrameSize);
  fPresentationTime = r.time;
  fDurationInMicroseconds = r.durationUs;
  afterGetting(this);
  return true;
}
