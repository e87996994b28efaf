#include "RTSPClient/liveMedia/RTSPHandOver.h"

#include "RTSPClient/UsageEnvironment/UsageEnvironment.h"
#include "RTSPClient/liveMedia/RTSPCommon.h"

struct RTSPHandOver::Job {
  enum State { kQueued, kRunning, kDone, kDropped };
  explicit Job(std::function<void()> w) : work(std::move(w)), started(TRUE), finished(TRUE) {}
  std::function<void()> work;
  CQvEvent started;   // set when the loop takes the work, or drops it
  CQvEvent finished;  // set when the work has run, or was dropped
  CQvCritSec lock;
  State state = kQueued;  // guarded by lock
};

RTSPHandOver::RTSPHandOver(TaskScheduler& scheduler)
    : fScheduler(scheduler), fLiveId(registerLiveObject(this)), fClosed(false) {}

RTSPHandOver::~RTSPHandOver() {
  close();
  unregisterLiveObject(fLiveId);
}

bool RTSPHandOver::run(std::function<void()> work, unsigned startWaitMs) {
  auto job = std::make_shared<Job>(std::move(work));
  {
    CQvAutoLock lock(&fLock);
    if (fClosed) return false;
    fQueue.push_back(job);
    // Under fLock: while the hand-over is open its client, and so the
    // scheduler, still exist.
    fScheduler.postTask(runPosted, reinterpret_cast<void*>(fLiveId));
  }
  if (!job->started.Wait(startWaitMs)) {
    CQvAutoLock lock(&job->lock);
    if (job->state == Job::kQueued) {
      job->state = Job::kDropped;  // the loop skips it when it comes to it
      return false;
    }
  }
  job->finished.Wait(INFINITE);  // the work's own waits bound it
  CQvAutoLock lock(&job->lock);
  return job->state == Job::kDone;
}

void RTSPHandOver::close() {
  std::deque<std::shared_ptr<Job>> dropped;
  {
    CQvAutoLock lock(&fLock);
    fClosed = true;
    dropped.swap(fQueue);
  }
  for (auto& job : dropped) {
    {
      CQvAutoLock lock(&job->lock);
      job->state = Job::kDropped;
    }
    job->started.Set();
    job->finished.Set();
  }
}

void RTSPHandOver::runPosted(void* id) {
  // Posted work may outlive its hand-over; the id then finds nothing. The
  // hand-over is destroyed on this same thread, so it cannot go meanwhile.
  auto* self = static_cast<RTSPHandOver*>(lookupLiveObject(reinterpret_cast<uintptr_t>(id)));
  if (self != nullptr) self->runQueued();
}

void RTSPHandOver::runQueued() {
  // Work may close the client, and with it drop the client's reference.
  std::shared_ptr<RTSPHandOver> keep = shared_from_this();
  for (;;) {
    std::shared_ptr<Job> job;
    {
      CQvAutoLock lock(&fLock);
      if (fClosed || fQueue.empty()) return;
      job = fQueue.front();
      fQueue.pop_front();
    }
    {
      CQvAutoLock lock(&job->lock);
      if (job->state != Job::kQueued) continue;  // its caller gave up
      job->state = Job::kRunning;
    }
    job->started.Set();
    job->work();
    {
      CQvAutoLock lock(&job->lock);
      job->state = Job::kDone;
    }
    job->finished.Set();
  }
}
