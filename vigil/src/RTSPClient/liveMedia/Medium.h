// Medium: base of every streaming object (sources, sinks, RTCP instances,
// sessions, the RTSP client). Objects are made by a static createNew of their
// class and released with Medium::close; each has a name by which
// lookupByName finds it again in its environment.
//
// Threads: the stream thread that owns the environment.
#pragma once

#include "RTSPClient/UsageEnvironment/UsageEnvironment.h"

class Medium {
 public:
  static Boolean lookupByName(UsageEnvironment& env, char const* mediumName, Medium*& resultMedium);
  // The medium of that name, or null; leaves the result message alone.
  static Medium* find(UsageEnvironment& env, char const* mediumName);
  // Changes whenever any medium of the process is destroyed (thread-safe):
  // a medium found while it had some value still lives while it has it.
  static uint64_t closeCount();
  static void close(UsageEnvironment& env, char const* mediumName);
  // Deletes medium (null is ignored).
  static void close(Medium* medium);

  UsageEnvironment& envir() const { return fEnviron; }
  char const* name() const { return fMediumName; }

  virtual Boolean isSource() const;
  virtual Boolean isSink() const;
  virtual Boolean isRTCPInstance() const;
  virtual Boolean isRTSPClient() const;
  virtual Boolean isMediaSession() const;

 protected:
  explicit Medium(UsageEnvironment& env);
  virtual ~Medium();
  Medium(const Medium&) = delete;
  Medium& operator=(const Medium&) = delete;

  TaskToken& nextTask() { return fNextTask; }

 private:
  UsageEnvironment& fEnviron;
  char fMediumName[32];
  TaskToken fNextTask;
};
