// RTSPHandOver: runs work of one RTSP client on the thread of its event
// loop for callers on other threads, so that a keep-alive sent from a
// driver's thread never shares the connection with the stream thread: the
// loop runs it between two of its steps and keeps reading interleaved media
// around it.
//
// Threads: run() from any thread but the loop's; close() and the posted work
// on the loop's thread. Made with std::make_shared; the client holds it and closes it when
// it is destroyed; a caller that keeps its own shared_ptr may still call
// run(), which then refuses at once.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "base/wxutil_linux.h"

class TaskScheduler;

class RTSPHandOver : public std::enable_shared_from_this<RTSPHandOver> {
 public:
  explicit RTSPHandOver(TaskScheduler& scheduler);
  ~RTSPHandOver();
  RTSPHandOver(const RTSPHandOver&) = delete;
  RTSPHandOver& operator=(const RTSPHandOver&) = delete;

  // Queues work for the loop and waits up to startWaitMs for the loop to
  // take it; once taken, waits for its end (the work's own waits bound
  // that). REQUIRES: not the loop's thread. True when the work ran. False when the hand-over is closed or
  // closes meanwhile, or the loop did not take the work in time: then the
  // work never runs.
  bool run(std::function<void()> work, unsigned startWaitMs);

  // Refuses all further work and releases waiting callers. Loop thread.
  void close();

 private:
  struct Job;
  static void runPosted(void* id);
  void runQueued();

  // set once at construction
  TaskScheduler& fScheduler;
  uintptr_t fLiveId;

  CQvCritSec fLock;
  // guarded by fLock
  bool fClosed GUARDED_BY(fLock);
  std::deque<std::shared_ptr<Job>> fQueue GUARDED_BY(fLock);
};
