// CActionLanes: the work of notify actions that talk to a device or a peer
// (camera and I/O box outputs, central clients), carried out off the event
// lock. Each target (a device name, the central clients) has a lane of its
// own, a queue and a thread, that carries out its work in the order it was
// posted; a target that does not answer holds up only its own lane.
//
// Thread-safe: Post from any thread (the engine's, under its event lock);
// work runs on the lane's thread with no lock of this object held. Stop and
// the destructor carry out what is queued, for 10 s at most, then end the
// lanes' threads.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/Types.h"
#include "base/wxutil_linux.h"

class CActionLanes {
 public:
  CActionLanes() = default;
  ~CActionLanes();
  CActionLanes(const CActionLanes&) = delete;
  CActionLanes& operator=(const CActionLanes&) = delete;

  // Queues work on target's lane, starting the lane on first use. Dropped
  // once stopped.
  void Post(const std::string& target, std::function<void()> work);
  // Ends every lane and its thread: the work posted before is carried out
  // while the lanes take 10 s in all, then what is under way finishes (up
  // to 10 s more) and the rest is dropped. Later posts are dropped.
  void Stop();
  // Lets posts in again after Stop.
  void Restart();
  // TRUE once all work posted before the call has been carried out, within ms.
  BOOL WaitIdle(DWORD ms);

 private:
  class CLane : public CQvThread {
   public:
    ~CLane() override;
    void Post(std::function<void()> work);
    BOOL Idle();
    void End();

   protected:
    DWORD ThreadProc() override;
    void WakeWorker() override { m_wake.Set(); }

   private:
    CQvCritSec m_lock;
    std::deque<std::function<void()>> m_queue;  // guarded by m_lock
    BOOL m_busy = FALSE;                        // guarded by m_lock
    CQvEvent m_wake;                            // automatic reset: work or a request
  };

  CQvCritSec m_lock;  // guards the two below; never held while work runs
  std::map<std::string, std::unique_ptr<CLane>> m_lanes;
  BOOL m_stopped = FALSE;
};
