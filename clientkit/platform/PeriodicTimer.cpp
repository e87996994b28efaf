#include "clientkit/platform/PeriodicTimer.h"

#include <chrono>

namespace clientkit {

BOOL CPeriodicTimer::Start(UINT periodMs, CQvEvent* event) {
  if (event == nullptr) return FALSE;
  return Start(periodMs, [event] { event->Set(); });
}

BOOL CPeriodicTimer::Start(UINT periodMs, std::function<void()> fn) {
  if (m_thread.joinable() || periodMs == 0 || !fn) return FALSE;
  m_fn = std::move(fn);
  m_periodMs = periodMs;
  m_stop = false;
  m_ticks = 0;
  m_thread = std::thread(&CPeriodicTimer::Loop, this);
  return TRUE;
}

void CPeriodicTimer::Stop() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> g(m_mu);
    m_stop = true;
  }
  m_cv.notify_all();
  m_thread.join();
}

void CPeriodicTimer::Loop() {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::milliseconds(m_periodMs);
  auto due = Clock::now() + period;
  std::unique_lock<std::mutex> lk(m_mu);
  for (;;) {
    if (m_cv.wait_until(lk, due, [this] { return m_stop; })) return;
    lk.unlock();
    m_fn();
    ++m_ticks;
    lk.lock();
    due += period;
    const auto now = Clock::now();
    if (due + period <= now) {
      // More than a period behind: skip to the first step still ahead.
      due += ((now - due) / period + 1) * period;
    }
  }
}

}  // namespace clientkit
