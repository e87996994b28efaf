#include "events/ActionLanes.h"

#include <chrono>
#include <thread>
#include <utility>

#include "base/ThreadName_linux.h"

namespace {

constexpr int kFinishMs = 10000;
constexpr int kUnderWayMs = 10000;
// A device that did not take a state is asked again after a pause that
// doubles from 1 s to 16 s: a camera rebooting is back within a minute, and
// one gone for good costs a request each 16 s.
constexpr int kRetryMs = 1000;
constexpr int kRetryDoublings = 4;

DWORD MsUntil(std::chrono::steady_clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
}

}  // namespace

CActionLanes::~CActionLanes() { Stop(); }

void CActionLanes::Post(const std::string& target, std::function<void()> work) {
  if (!work) return;
  CQvAutoLock lock(&m_lock);
  if (m_stopped) return;
  std::unique_ptr<CLane>& lane = m_lanes[target];
  if (!lane) lane.reset(new CLane);
  lane->Post(std::string(), 0, [work] {
    work();
    return TRUE;
  });
}

void CActionLanes::PostState(const std::string& target, const std::string& output, int state,
                             std::function<BOOL()> work) {
  CQvAutoLock lock(&m_lock);
  if (m_stopped || !work || output.empty()) return;
  std::unique_ptr<CLane>& lane = m_lanes[target];
  if (!lane) lane.reset(new CLane);
  lane->Post(output, state, std::move(work));
}

void CActionLanes::Stop() {
  std::map<std::string, std::unique_ptr<CLane>> lanes;
  {
    CQvAutoLock lock(&m_lock);
    m_stopped = TRUE;
    lanes.swap(m_lanes);
  }
  // What was posted before goes out, an output's last state too: the lanes
  // go on at their own pace, 10 s in all, together. Ended outside the lock:
  // a lane's last work may post again (and is dropped).
  const auto start = std::chrono::steady_clock::now();
  const auto drained = start + std::chrono::milliseconds(kFinishMs);
  for (auto& entry : lanes) entry.second->Drain();
  for (auto& entry : lanes)
    while (!entry.second->Finished() && std::chrono::steady_clock::now() < drained)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (auto& entry : lanes) entry.second->Quit();
  const auto end = drained + std::chrono::milliseconds(kUnderWayMs);
  for (auto& entry : lanes) entry.second->Close(MsUntil(end), FALSE);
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

CActionLanes::CLane::~CLane() {
  Quit();
  Close(kUnderWayMs, FALSE);
}

void CActionLanes::CLane::Post(const std::string& output, int state, std::function<BOOL()> work) {
  if (!ThreadExists()) Create();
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
  const int doublings = job.tries < kRetryDoublings ? job.tries : kRetryDoublings;
  job.due = Clock::now() + std::chrono::milliseconds(kRetryMs << doublings);
  ++job.tries;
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

DWORD CActionLanes::CLane::ThreadProc() {
  QvNameThisThread("event-action");
  for (;;) {
    Job job;
    DWORD waitMs = 1000;
    {
      CQvAutoLock lock(&m_lock);
      if (m_quitting) return 0;
      if (TakeDue(job, waitMs)) {
        m_busy = TRUE;
      } else if (m_draining) {
        return 0;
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
    if (taken)
      m_given[job.output] = job.state;
    else
      TryAgainLater(std::move(job));
  }
}
