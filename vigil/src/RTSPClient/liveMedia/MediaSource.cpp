#include "RTSPClient/liveMedia/MediaSource.h"

#include "base/QvAssert.h"

Boolean MediaSource::lookupByName(UsageEnvironment& env, char const* sourceName, MediaSource*& resultSource) {
  resultSource = nullptr;
  Medium* medium;
  if (!Medium::lookupByName(env, sourceName, medium)) return False;
  if (!medium->isSource()) {
    env.setResultMsg(sourceName, " is not a media source");
    return False;
  }
  resultSource = static_cast<MediaSource*>(medium);
  return True;
}

Boolean MediaSource::isSource() const { return True; }
char const* MediaSource::MIMEtype() const { return "application/OCTET-STREAM"; }
Boolean MediaSource::isFramedSource() const { return False; }
Boolean MediaSource::isRTPSource() const { return False; }
Boolean MediaSource::isAMRAudioSource() const { return False; }
void MediaSource::setRTPExtCallbackFunction(RTPExtCallbackFunc, void*, void*, int) {}
void MediaSource::setRTPPaddingCallbackFunction(RTPPaddingCallbackFunc, void*) {}
void MediaSource::setBufferedPacketSize(unsigned long) {}

FramedSource::FramedSource(UsageEnvironment& env)
    : MediaSource(env),
      fTo(nullptr),
      fMaxSize(0),
      fFrameSize(0),
      fNumTruncatedBytes(0),
      fPresentationTime{0, 0},
      fDurationInMicroseconds(0),
      fAfterGettingFunc(nullptr),
      fAfterGettingClientData(nullptr),
      fOnCloseFunc(nullptr),
      fOnCloseClientData(nullptr),
      fIsCurrentlyAwaitingData(False) {}

FramedSource::~FramedSource() {}

Boolean FramedSource::isFramedSource() const { return True; }

void FramedSource::getNextFrame(unsigned char* to, unsigned maxSize, afterGettingFunc* afterGettingFunc,
                                void* afterGettingClientData, onCloseFunc* onCloseFunc, void* onCloseClientData) {
  if (fIsCurrentlyAwaitingData) {
    // Two readers of one source would corrupt each other's frames.
    QV_ASSERT_FAILF("FramedSource %s read twice at once", name());
    return;
  }
  fTo = to;
  fMaxSize = maxSize;
  fNumTruncatedBytes = 0;
  fDurationInMicroseconds = 0;
  fAfterGettingFunc = afterGettingFunc;
  fAfterGettingClientData = afterGettingClientData;
  fOnCloseFunc = onCloseFunc;
  fOnCloseClientData = onCloseClientData;
  fIsCurrentlyAwaitingData = True;
  doGetNextFrame();
}

void FramedSource::afterGetting(FramedSource* source) {
  source->fIsCurrentlyAwaitingData = False;
  if (source->fAfterGettingFunc != nullptr) {
    source->fAfterGettingFunc(source->fAfterGettingClientData, source->fFrameSize, source->fNumTruncatedBytes,
                              source->fPresentationTime, source->fDurationInMicroseconds);
  }
}

void FramedSource::handleClosure(void* clientData) {
  FramedSource* source = static_cast<FramedSource*>(clientData);
  source->fIsCurrentlyAwaitingData = False;
  if (source->fOnCloseFunc != nullptr) source->fOnCloseFunc(source->fOnCloseClientData);
}

void FramedSource::stopGettingFrames() {
  fIsCurrentlyAwaitingData = False;
  doStopGettingFrames();
}

void FramedSource::doStopGettingFrames() {}
