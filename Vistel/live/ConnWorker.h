// CConnWorker: opens and closes the engine's live channels off the
// caller's thread, the requests of one channel one at a time, first in
// first out; those of different channels side by side, so that a channel
// whose recorder is slow to answer holds up no other.
//
// Threads: any thread queues; the worker thread hands each request to a
// thread of its own, with the queue lock released. Destruction answers
// every request still queued (connect 0, disconnect 1) and sets its event,
// so no caller stays blocked, and waits for the requests that run.
#pragma once

#include <atomic>
#include <deque>
#include <list>
#include <memory>
#include <set>
#include <thread>

#include "base/Types.h"
#include "base/wxutil_linux.h"
#include "clientkit/net/QvThread.h"
#include "clientkit/platform/CriticalSection.h"
#include "clientkit/platform/ReapedThreads.h"

namespace vistel {

class CLiveView;

struct ConnRequest {
  int valid = 1;
  int isConnect = 0;
  int userSessionNo = 0;
  int channel = -1;
  char server[128] = {};
  int port = 5150;
  CQvEvent* completion = nullptr;
  int* result = nullptr;
  int postResult = 0;
  int closeArg = 0;
  BYTE enableAudio = 0;
  BYTE enableVideo = 1;
};

// A connect is refused while this many requests wait.
constexpr size_t kMaxPendingConnects = 8;

class CConnWorker : public clientkit::CQvThread {
 public:
  CConnWorker() = default;
  ~CConnWorker() override;

  void SetOwner(CLiveView* owner) { m_pOwner = owner; }
  // false when refused (the result 0 is written and the event set).
  // Unbounded: never refused for the queue's length (the window's own
  // requests, at most one open a channel).
  bool QueueConnect(const ConnRequest& request, bool bounded = true);
  void QueueDisconnect(const ConnRequest& request);
  // Answers every queued request and ends the thread (10000 ms wait).
  void Shutdown();
  size_t Pending();
  // Nothing queued and nothing running.
  bool Idle();

 protected:
  DWORD ThreadProc() override;

 private:
  void Run(const ConnRequest& request);
  // The first queued request whose channel runs nothing and has no earlier
  // request waiting, taken off the queue and its channel marked; null none.
  std::unique_ptr<ConnRequest> TakeRunnable();

  CLiveView* m_pOwner = nullptr;
  std::atomic<bool> m_bStop{false};
  CQvEvent m_queued{FALSE};
  clientkit::CCriticalSection m_queueLock;
  std::deque<std::unique_ptr<ConnRequest>> m_queue GUARDED_BY(m_queueLock);
  std::set<int> m_busy;                 // channels with a request running; m_queueLock
  clientkit::CReapedThreads m_running;  // the requests' threads
  std::atomic<bool> m_bStarted{false};

  friend class CLiveView;
};

}  // namespace vistel
