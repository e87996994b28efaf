// BasicUsageEnvironment: the environment of one stream, writing its
// diagnostics to standard error. BasicTaskScheduler: the poll-based event
// loop of one stream.
//
// Threads: both belong to the thread that runs the loop; postTask is the one
// call other threads may make. The creator owns the scheduler (delete it
// after the environment is reclaimed); the environment frees itself through
// reclaim().
#pragma once

#include "base/ThreadAnnotations.h"

#include <atomic>
#include <map>
#include <vector>

#include "RTSPClient/UsageEnvironment/UsageEnvironment.h"
#include "base/EventPoll_linux.h"
#include "base/Signals_linux.h"

class BasicUsageEnvironment : public UsageEnvironment {
 public:
  static BasicUsageEnvironment* createNew(TaskScheduler& scheduler);

 protected:
  explicit BasicUsageEnvironment(TaskScheduler& scheduler) : UsageEnvironment(scheduler) {}
};

class BasicTaskScheduler : public TaskScheduler {
 public:
  static BasicTaskScheduler* createNew();
  ~BasicTaskScheduler() override;

  TaskToken scheduleDelayedTask(int64_t microseconds, TaskFunc* proc, void* clientData) override;
  void unscheduleDelayedTask(TaskToken& prevTask) override;
  void setBackgroundHandling(int socketNum, int conditionSet, BackgroundHandlerProc* handler,
                             void* clientData) override;
  void doEventLoop(char* watchVariable = nullptr) override;
  void postTask(TaskFunc* proc, void* clientData) override;
  Boolean beginReceiveWait() override;
  void endReceiveWait(Boolean timedOut) override;

  // One turn of the loop: waits for readable sockets no longer than the next
  // task is due and at most maxDelayTime microseconds (0: no wait; negative:
  // up to a second), runs their handlers, then the tasks that are due, then
  // the posted ones.
  void SingleStep(int64_t maxDelayTime = -1);

  // Tasks still pending (for tests).
  size_t pendingTaskCount() const { return fTasks.size(); }

 protected:
  BasicTaskScheduler();

 private:
  struct Task {
    int64_t due;
    TaskFunc* proc;
    void* clientData;
  };
  struct Handler {
    BackgroundHandlerProc* proc;
    void* clientData;
    Boolean waitInReceive;
  };
  struct Posted {
    TaskFunc* proc;
    void* clientData;
  };

  void RunDueTasks();
  void RunPosted();
  // The one watched socket's handler, when it may wait in its receive now.
  Handler* ReceiveWaiter(int64_t waitUs);

  CEventPoll fPoll;
  uintptr_t fNextToken;
  std::map<uintptr_t, Task> fTasks;          // token -> task
  std::multimap<int64_t, uintptr_t> fQueue;  // due time -> token, in order
  std::map<int, Handler> fHandlers;          // socket -> read handler
  Boolean fDataFlowing;                      // the last wait inside a receive did not time out
  Boolean fWakeSignalIn;                     // the loop's thread takes the wake signal
  CQvCritSec fPostLock;
  std::vector<Posted> fPosted GUARDED_BY(fPostLock);
  // Set by the loop's thread around a wait inside a receive; posters end
  // that wait with the wake signal sent to fLoopThread.
  std::atomic<bool> fInReceive;
  std::atomic<QvThreadHandle> fLoopThread;
};
