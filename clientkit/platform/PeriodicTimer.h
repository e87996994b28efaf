// CPeriodicTimer: a steady tick on a thread of its own, in place of the
// multimedia timers of the Windows clients (the 33 ms preview tick, the
// playback engine's tick). Ticks are due on fixed steps from the start
// (start + n * period, steady_clock), so a late tick does not shift the
// ones after it; ticks more than one period late are skipped, not bunched.
//
// Start and Stop are for the owner's thread; the callback runs on the
// timer's thread and must not call Stop.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "base/Types.h"
#include "base/wxutil_linux.h"

namespace clientkit {

class CPeriodicTimer {
 public:
  CPeriodicTimer() = default;
  ~CPeriodicTimer() { Stop(); }
  CPeriodicTimer(const CPeriodicTimer&) = delete;
  CPeriodicTimer& operator=(const CPeriodicTimer&) = delete;

  // Sets event on every tick. FALSE when already running or periodMs is 0.
  BOOL Start(UINT periodMs, CQvEvent* event);
  // Calls fn on every tick.
  BOOL Start(UINT periodMs, std::function<void()> fn);
  // Waits for a tick in progress to end. Nothing happens when stopped.
  void Stop();
  bool Running() const { return m_thread.joinable(); }
  // Ticks run so far (since the last Start).
  uint64_t Ticks() const { return m_ticks.load(); }

 private:
  void Loop();

  std::function<void()> m_fn;
  UINT m_periodMs = 0;
  std::thread m_thread;
  std::mutex m_mu;
  std::condition_variable m_cv;
  bool m_stop = false;
  std::atomic<uint64_t> m_ticks{0};
};

}  // namespace clientkit
