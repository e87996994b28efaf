#include "RTSPClient/liveMedia/MediaSink.h"

MediaSink::MediaSink(UsageEnvironment& env)
    : Medium(env), fSource(nullptr), fAfterFunc(nullptr), fAfterClientData(nullptr) {}

MediaSink::~MediaSink() { stopPlaying(); }

Boolean MediaSink::lookupByName(UsageEnvironment& env, char const* sinkName, MediaSink*& resultSink) {
  resultSink = nullptr;
  Medium* medium;
  if (!Medium::lookupByName(env, sinkName, medium)) return False;
  if (!medium->isSink()) {
    env.setResultMsg(sinkName, " is not a media sink");
    return False;
  }
  resultSink = static_cast<MediaSink*>(medium);
  return True;
}

Boolean MediaSink::isSink() const { return True; }

Boolean MediaSink::sourceIsCompatibleWithUs(MediaSource& source) { return source.isFramedSource(); }

Boolean MediaSink::startPlaying(MediaSource& source, afterPlayingFunc* afterFunc, void* afterClientData) {
  if (fSource != nullptr) {
    envir().setResultMsg("This sink is already being played");
    return False;
  }
  if (!sourceIsCompatibleWithUs(source)) {
    envir().setResultMsg("MediaSink::startPlaying(): source is not compatible!");
    return False;
  }
  fSource = static_cast<FramedSource*>(&source);
  fAfterFunc = afterFunc;
  fAfterClientData = afterClientData;
  return continuePlaying();
}

void MediaSink::stopPlaying() {
  if (fSource != nullptr) fSource->stopGettingFrames();
  envir().taskScheduler().unscheduleDelayedTask(nextTask());
  fSource = nullptr;
  fAfterFunc = nullptr;
}

void MediaSink::onSourceClosure(void* clientData) {
  MediaSink* sink = static_cast<MediaSink*>(clientData);
  sink->fSource = nullptr;
  afterPlayingFunc* fn = sink->fAfterFunc;
  sink->fAfterFunc = nullptr;
  if (fn != nullptr) fn(sink->fAfterClientData);
}
