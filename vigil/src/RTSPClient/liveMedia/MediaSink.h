// MediaSink: a Medium that consumes the frames of one FramedSource.
// A sink asks its source for frames in continuePlaying; when the source
// ends, the after-playing function given to startPlaying runs.
//
// Threads: the stream thread only. A sink is closed before its source
// (closing it stops the source's reading).
#pragma once

#include "RTSPClient/liveMedia/MediaSource.h"

class MediaSink : public Medium {
 public:
  static Boolean lookupByName(UsageEnvironment& env, char const* sinkName, MediaSink*& resultSink);

  typedef void(afterPlayingFunc)(void* clientData);
  Boolean startPlaying(MediaSource& source, afterPlayingFunc* afterFunc, void* afterClientData);
  virtual void stopPlaying();

  Boolean isSink() const override;
  FramedSource* source() const { return fSource; }

 protected:
  explicit MediaSink(UsageEnvironment& env);
  ~MediaSink() override;

  virtual Boolean sourceIsCompatibleWithUs(MediaSource& source);
  virtual Boolean continuePlaying() = 0;
  static void onSourceClosure(void* clientData);

  FramedSource* fSource;

 private:
  afterPlayingFunc* fAfterFunc;
  void* fAfterClientData;
};
