#include "events/ActionLanes.h"

#include <chrono>
#include <thread>
#include <utility>

#include "base/ThreadName_linux.h"

namespace {

// A device that did not take a state is asked again after a pause that
// doubles from 1 s to 16 s: a camera rebooting is back within a minute, and
// one gone for good costs a request each 16 s.
constexpr int kRetryMs = 1000;
constexpr int kRetryDoublings = 4;

}  // namespace

CActionLanes::~CActionLanes() { Stop(); }

CReapedThreads& CActionLanes::Threads() {
  static CReapedThreads* threads = new CReapedThreads;
  return *threads;
}

size_t CActionLanes::ThreadsLeft() {
  Threads().ReapEnded();
  return Threads().Count();
}

void CActionLanes::Post(const std::string& target, std::function<void()> work) {
  if (!work) return;
  CQvAutoLock lock(&m_lock);
  if (m_stopped) return;
  std::shared_ptr<CLane>& lane = m_lanes[target];
  if (!lane) {
    lane = std::make_shared<CLane>();
    lane->Start();
  }
  lane->Post(std::string(), 0, [work] {
    work();
    return TRUE;
  });
}

void CActionLanes::PostState(const std::string& target, const std::string& output, int state,
                             std::function<BOOL()> work) {
  CQvAutoLock lock(&m_lock);
  if (m_stopped || !work || output.empty()) return;
  std::shared_ptr<CLane>& lane = m_lanes[target];
  if (!lane) {
    lane = std::make_shared<CLane>();
    lane->Start();
  }
  lane->Post(output, state, std::move(work));
}

void CActionLanes::Stop() {
  std::map<std::string, std::shared_ptr<CLane>> lanes;
  {
    CQvAutoLock lock(&m_lock);
    m_stopped = TRUE;
    lanes.swap(m_lanes);
  }
  // What was posted before goes out, an output's last state too: the lanes
  // go on at their own pace, together, within the first bound. Ended
  // outside the lock: a lane's last work may post again (and is dropped).
  auto waitFinished = [&lanes](std::chrono::steady_clock::time_point end) {
    for (auto& entry : lanes)
      while (!entry.second->Finished() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  const auto drained = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_finishMs);
  for (auto& entry : lanes) entry.second->Drain();
  waitFinished(drained);
  for (auto& entry : lanes) entry.second->Quit();
  waitFinished(drained + std::chrono::milliseconds(m_underWayMs));
  // A lane still in its device call keeps itself alive on its thread.
  lanes.clear();
  Threads().ReapEnded();
}

void CActionLanes::Restart() {
  CQvAutoLock lock(&m_lock);
  m_stopped = FALSE;
}

BOOL CActionLanes::WaitIdle(DWORD ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    BOOL idle = TRUE;
    {
      CQvAutoLock lock(&m_lock);
      for (auto& entry : m_lanes) idle = idle && entry.second->Idle();
    }
    if (idle) return TRUE;
    if (std::chrono::steady_clock::now() > end) return FALSE;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void CActionLanes::CLane::Start() {
  std::shared_ptr<CLane> self = shared_from_this();
  Threads().Start([self] {
    self->Run();
    self->m_finished = true;
  });
}

void CActionLanes::CLane::Post(const std::string& output, int state, std::function<BOOL()> work) {
  {
    CQvAutoLock lock(&m_lock);
    Job job;
    job.output = output;
    job.state = state;
    job.work = std::move(work);
    bool queued = false;
    if (!output.empty()) {
      for (auto it = m_queue.begin(); it != m_queue.end() && !queued; ++it) {
        if (it->output != output) continue;
        queued = true;
        *it = std::move(job);
      }
    }
    if (!queued) m_queue.push_back(std::move(job));
  }
  m_wake.Set();
}

DWORD CActionLanes::RetryPauseMs(int refusals) {
  const int doublings = refusals <= 1 ? 0 : refusals - 1 < kRetryDoublings ? refusals - 1 : kRetryDoublings;
  return static_cast<DWORD>(kRetryMs) << doublings;
}

BOOL CActionLanes::CLane::TakeDue(Job& job, DWORD& waitMs) {
  const Clock::time_point now = Clock::now();
  for (auto it = m_queue.begin(); it != m_queue.end();) {
    if (!m_draining && it->due > now) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(it->due - now).count() + 1;
      if (left < static_cast<long long>(waitMs)) waitMs = static_cast<DWORD>(left);
      ++it;
      continue;
    }
    if (!it->output.empty()) {
      auto given = m_given.find(it->output);
      if (given != m_given.end() && given->second == it->state) {
        it = m_queue.erase(it);
        continue;
      }
    }
    job = std::move(*it);
    m_queue.erase(it);
    return TRUE;
  }
  return FALSE;
}

void CActionLanes::CLane::TryAgainLater(Job job) {
  // What the device holds now is not known: the next state goes out
  // whatever it is.
  m_given.erase(job.output);
  if (m_draining) return;
  for (const Job& queued : m_queue)
    if (queued.output == job.output) return;
  ++job.tries;
  job.due = Clock::now() + std::chrono::milliseconds(RetryPauseMs(job.tries));
  m_queue.push_back(std::move(job));
}

BOOL CActionLanes::CLane::Idle() {
  CQvAutoLock lock(&m_lock);
  if (m_busy) return FALSE;
  const Clock::time_point now = Clock::now();
  for (const Job& job : m_queue)
    if (job.due <= now) return FALSE;
  return TRUE;
}

void CActionLanes::CLane::Drain() {
  {
    CQvAutoLock lock(&m_lock);
    m_draining = TRUE;
  }
  m_wake.Set();
}

void CActionLanes::CLane::Quit() {
  {
    CQvAutoLock lock(&m_lock);
    m_quitting = TRUE;
  }
  m_wake.Set();
}

void CActionLanes::CLane::Run() {
  QvNameThisThread("event-action");
  for (;;) {
    Job job;
    DWORD waitMs = 1000;
    {
      CQvAutoLock lock(&m_lock);
      if (m_quitting) return;
      if (TakeDue(job, waitMs)) {
        m_busy = TRUE;
      } else if (m_draining) {
        return;
      }
    }
    if (!job.work) {
      m_wake.TimedWait(waitMs);
      continue;
    }
    const BOOL taken = job.work();
    CQvAutoLock lock(&m_lock);
    m_busy = FALSE;
    if (job.output.empty()) continue;
    if (taken) m_given[job.output] = job.state;
    else TryAgainLater(std::move(job));
  }
}
