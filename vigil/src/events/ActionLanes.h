// CActionLanes: the work of notify actions that talk to a device or a peer
// (camera and I/O box outputs, central clients), carried out off the event
// lock. Each target (a device name, the central clients) has a lane of its
// own, a queue and a thread, that carries out its work in the order it was
// posted; a target that does not answer holds up only its own lane.
//
// An output's switches are states, not steps: a lane holds at most one
// pending state an output, a newer one taking the place of one not yet sent,
// so however long a storm lasts the newest state goes out within one
// request's time of its posting. An output's "given" state is the one its
// device last finished taking: a request under way gives nothing, and one
// the device did not take leaves its state wanted, sent again after a pause
// (1 s, doubling up to 16 s) until the device takes it or a newer state
// comes. A pending state equal to the given one is dropped when its turn
// comes, never against one merely asked.
//
// Thread-safe: Post from any thread (the engine's, under its event lock);
// work runs on the lane's thread with no lock of this object held. Stop and
// the destructor carry out what is queued while the lanes take 10 s in all;
// then no more work starts and what is under way gets up to 10 s more.
// After that the stop returns whatever the device call waits on (a network
// wait, a lock of the driver's own): the lane's thread is left to end by
// itself, keeping what it touches of the lane alive, and is joined once
// ended. Work must hold what it calls on the same way.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/ReapedThreads.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"

class CActionLanes {
 public:
  // The stop's two bounds: carrying out what is queued, then what is under
  // way.
  explicit CActionLanes(DWORD finishMs = 10000, DWORD underWayMs = 10000)
      : m_finishMs(finishMs), m_underWayMs(underWayMs) {}
  ~CActionLanes();
  CActionLanes(const CActionLanes&) = delete;
  CActionLanes& operator=(const CActionLanes&) = delete;

  // The pause before a refused state goes out again, after it was refused
  // refusals times (1 or more): 1 s, doubling up to 16 s.
  static DWORD RetryPauseMs(int refusals);

  // Queues work on target's lane, starting the lane on first use. Dropped
  // once stopped.
  void Post(const std::string& target, std::function<void()> work);
  // Queues work that sets output (a name within target) to state; work
  // answers TRUE when the device took it. A state of the same output still
  // queued (or waiting to be tried again) is replaced, in its place. When
  // its turn comes a state equal to the one the device was last given is
  // dropped (an "on, off" not yet sent never goes out).
  void PostState(const std::string& target, const std::string& output, int state, std::function<BOOL()> work);
  // Ends every lane, 20 s at most in all: the work posted before is
  // carried out for 10 s (a state waiting to be tried again is tried once
  // more, at once), then what is under way finishes (up to 10 s more, then
  // its thread is left to end by itself) and the rest is dropped. Later
  // posts are dropped.
  void Stop();
  // Lets posts in again after Stop.
  void Restart();
  // TRUE once all work posted before the call has been carried out (a
  // state waiting to be tried again counts as carried out), within ms.
  BOOL WaitIdle(DWORD ms);
  // The lanes' threads, of every instance, not yet ended (a stop left them
  // in their device call); those that have ended are joined first.
  static size_t ThreadsLeft();

 private:
  class CLane : public std::enable_shared_from_this<CLane> {
   public:
    // Starts the lane's thread, which holds the lane until it ends.
    void Start();
    // output empty: plain work, always queued.
    void Post(const std::string& output, int state, std::function<BOOL()> work);
    BOOL Idle();
    // Carry out what is queued, then end.
    void Drain();
    // Start no more work; end after what is under way.
    void Quit();
    BOOL Finished() const { return m_finished.load(); }

   private:
    void Run();
    using Clock = std::chrono::steady_clock;
    struct Job {
      std::string output;
      int state = 0;
      std::function<BOOL()> work;
      Clock::time_point due;  // a state tried again waits until then
      int tries = 0;          // the device's refusals of this state so far
    };
    // The first job due now, out of the queue, a state the device holds
    // dropped on the way; FALSE (with the wait until the next due one in
    // waitMs) when none.
    BOOL TakeDue(Job& job, DWORD& waitMs) REQUIRES(m_lock);
    // A state the device did not take, queued to be tried again unless a
    // newer one came meanwhile.
    void TryAgainLater(Job job) REQUIRES(m_lock);
    CQvCritSec m_lock;
    std::deque<Job> m_queue GUARDED_BY(m_lock);
    std::map<std::string, int> m_given GUARDED_BY(m_lock);  // each output's state its device took last
    BOOL m_busy GUARDED_BY(m_lock) = FALSE;
    BOOL m_draining GUARDED_BY(m_lock) = FALSE;
    BOOL m_quitting GUARDED_BY(m_lock) = FALSE;
    CQvEvent m_wake;                      // automatic reset: work or an end
    std::atomic<bool> m_finished{false};  // the thread is past its last step on the lane
  };

  // Every lane's thread; never destroyed, so that no exit waits for one.
  static CReapedThreads& Threads();

  const DWORD m_finishMs;
  const DWORD m_underWayMs;
  CQvCritSec m_lock;  // never held while work runs
  std::map<std::string, std::shared_ptr<CLane>> m_lanes GUARDED_BY(m_lock);
  BOOL m_stopped GUARDED_BY(m_lock) = FALSE;
};
