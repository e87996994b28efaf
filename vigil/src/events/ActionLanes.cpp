#include "events/ActionLanes.h"

#include <chrono>
#include <thread>
#include <utility>

#include "base/ThreadName_linux.h"

namespace {

constexpr int kFinishMs = 10000;

}  // namespace

CActionLanes::~CActionLanes() { Stop(); }

void CActionLanes::Post(const std::string& target, std::function<void()> work) {
  CQvAutoLock lock(&m_lock);
  if (m_stopped) return;
  std::unique_ptr<CLane>& lane = m_lanes[target];
  if (!lane) lane.reset(new CLane);
  lane->Post(std::move(work));
}

void CActionLanes::Stop() {
  std::map<std::string, std::unique_ptr<CLane>> lanes;
  {
    CQvAutoLock lock(&m_lock);
    m_stopped = TRUE;
    lanes.swap(m_lanes);
  }
  // What was posted before goes out, as it did when the engine switched
  // outputs itself: the lanes go on at their own pace, 10 s in all. Ended
  // outside the lock: a lane's last work may post again (and is dropped).
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFinishMs);
  for (auto& entry : lanes)
    while (!entry.second->Idle() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (auto& entry : lanes) entry.second->End();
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

CActionLanes::CLane::~CLane() { End(); }

void CActionLanes::CLane::Post(std::function<void()> work) {
  if (!ThreadExists()) Create();
  {
    CQvAutoLock lock(&m_lock);
    m_queue.push_back(std::move(work));
  }
  m_wake.Set();
}

BOOL CActionLanes::CLane::Idle() {
  CQvAutoLock lock(&m_lock);
  return m_queue.empty() && !m_busy;
}

void CActionLanes::CLane::End() {
  if (!ThreadExists()) return;
  CallWorker(0);
  Close(10000, FALSE);
  CQvAutoLock lock(&m_lock);
  m_queue.clear();
}

DWORD CActionLanes::CLane::ThreadProc() {
  QvNameThisThread("event-action");
  for (;;) {
    if (CheckRequest(nullptr)) {
      Reply(0);
      return 0;
    }
    std::function<void()> work;
    {
      CQvAutoLock lock(&m_lock);
      if (!m_queue.empty()) {
        work = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = TRUE;
      }
    }
    if (!work) {
      m_wake.TimedWait(1000);
      continue;
    }
    work();
    CQvAutoLock lock(&m_lock);
    m_busy = FALSE;
  }
}
