// CConnWorker: opens and closes the engine's live channels off the
// caller's thread, one queued request at a time, first in first out.
//
// Threads: any thread queues; the worker thread runs requests with the
// queue lock released. Destruction answers every request still queued
// (connect 0, disconnect 1) and sets its event, so no caller stays blocked.
#pragma once

#include <atomic>
#include <deque>
#include <memory>

#include "base/Types.h"
#include "base/wxutil_linux.h"
#include "clientkit/net/QvThread.h"
#include "clientkit/platform/CriticalSection.h"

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
  bool QueueConnect(const ConnRequest& request);
  void QueueDisconnect(const ConnRequest& request);
  // Answers every queued request and ends the thread (10000 ms wait).
  void Shutdown();
  size_t Pending();

 protected:
  DWORD ThreadProc() override;

 private:
  void Run(const ConnRequest& request);

  CLiveView* m_pOwner = nullptr;
  std::atomic<bool> m_bStop{false};
  CQvEvent m_queued{FALSE};
  clientkit::CCriticalSection m_queueLock;
  std::deque<std::unique_ptr<ConnRequest>> m_queue;  // guarded by m_queueLock
  std::atomic<bool> m_bStarted{false};

  friend class CLiveView;
};

}  // namespace vistel
