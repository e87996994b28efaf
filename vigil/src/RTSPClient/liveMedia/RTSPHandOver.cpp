#include "RTSPClient/liveMedia/RTSPHandOver.h"

#include <chrono>

#include "RTSPClient/UsageEnvironment/UsageEnvironment.h"
#include "RTSPClient/liveMedia/RTSPCommon.h"

struct RTSPHandOver::Job {
  enum State { kQueued, kRunning, kDone, kDropped };
  explicit Job(std::function<void()> w) : work(std::move(w)) {}
  std::function<void()> work;
  std::mutex lock;
  std::condition_variable changed;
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
    std::lock_guard<std::mutex> lock(fLock);
    if (fClosed) return false;
    fQueue.push_back(job);
    // Under fLock: while the hand-over is open its client, and so the
    // scheduler, still exist.
    fScheduler.postTask(runPosted, reinterpret_cast<void*>(fLiveId));
  }
  std::unique_lock<std::mutex> lock(job->lock);
  if (!job->changed.wait_for(lock, std::chrono::milliseconds(startWaitMs),
                             [&] { return job->state != Job::kQueued; })) {
    job->state = Job::kDropped;  // the loop skips it when it comes to it
    return false;
  }
  job->changed.wait(lock, [&] { return job->state == Job::kDone || job->state == Job::kDropped; });
  return job->state == Job::kDone;
}

void RTSPHandOver::close() {
  std::deque<std::shared_ptr<Job>> dropped;
  {
    std::lock_guard<std::mutex> lock(fLock);
    fClosed = true;
    dropped.swap(fQueue);
  }
  for (auto& job : dropped) {
    std::lock_guard<std::mutex> lock(job->lock);
    job->state = Job::kDropped;
    job->changed.notify_all();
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
      std::lock_guard<std::mutex> lock(fLock);
      if (fClosed || fQueue.empty()) return;
      job = fQueue.front();
      fQueue.pop_front();
    }
    {
      std::lock_guard<std::mutex> lock(job->lock);
      if (job->state != Job::kQueued) continue;  // its caller gave up
      job->state = Job::kRunning;
      job->changed.notify_all();
    }
    job->work();
    std::lock_guard<std::mutex> lock(job->lock);
    job->state = Job::kDone;
    job->changed.notify_all();
  }
}
