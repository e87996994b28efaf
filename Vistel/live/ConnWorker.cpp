/*
 * Queues connect and disconnect requests and runs each on a thread of its own through the owner's
 * OpenChannel and CloseChannel. A request moves from m_queue to m_busy in TakeRunnable, is carried
 * out by Run and ends in Answer; its channel then leaves m_busy and the worker loop is woken to
 * look again. m_queueLock covers both containers and is not held while Run works. SetOwner has to
 * come before the thread starts.
 */
#include "Vistel/live/ConnWorker.h"

#include "Vistel/live/LiveView.h"

namespace vistel {

using clientkit::CCritSecLock;

namespace {
void Answer(const ConnRequest& r, int value) {
  // The result is written before the event is set: the waiter may return at once, and both
  // pointers may lead into its stack frame.
  if (r.result != nullptr) *r.result = value;
  if (r.completion != nullptr) r.completion->Set();
}
}  // namespace

CConnWorker::~CConnWorker() { Shutdown(); }

void CConnWorker::Shutdown() {
  {
    CCritSecLock lock(m_queueLock);
    for (const auto& r : m_queue) Answer(*r, r->isConnect ? 0 : 1);
    m_queue.clear();
    // Set under the queue lock, so a request is either in the queue and answered above, or meets
    // the stop and is answered by the call that queues it.
    m_bStop = true;
  }
  m_queued.Set();
  if (m_bStarted.exchange(false)) Close(10000, FALSE);
}

size_t CConnWorker::Pending() {
  CCritSecLock lock(m_queueLock);
  return m_queue.size();
}

bool CConnWorker::Idle() {
  CCritSecLock lock(m_queueLock);
  return m_queue.empty() && m_busy.empty();
}

bool CConnWorker::QueueConnect(const ConnRequest& request, bool bounded) {
  {
    CCritSecLock lock(m_queueLock);
    if (!m_bStop && (!bounded || m_queue.size() < kMaxPendingConnects)) {
      auto copy = std::make_unique<ConnRequest>(request);
      copy->server[sizeof copy->server - 1] = '\0';
      m_queue.push_back(std::move(copy));
      m_queued.Set();
      return true;
    }
  }
  Answer(request, 0);
  return false;
}

void CConnWorker::QueueDisconnect(const ConnRequest& request) {
  CCritSecLock lock(m_queueLock);
  if (m_bStop) {
    Answer(request, 1);
    return;
  }
  auto copy = std::make_unique<ConnRequest>(request);
  bool cancelled = false;
  for (auto it = m_queue.rbegin(); it != m_queue.rend(); ++it) {
    if ((*it)->channel != request.channel) continue;
    (*it)->valid = 0;
    cancelled = true;
  }
  if (cancelled) copy->valid = 0;
  m_queue.push_back(std::move(copy));
  m_queued.Set();
}

DWORD CConnWorker::ThreadProc() {
  while (!m_bStop) {
    m_running.ReapEnded();
    if (std::unique_ptr<ConnRequest> r = TakeRunnable()) {
      std::shared_ptr<ConnRequest> request(std::move(r));
      m_running.Start([this, request] {
        Run(*request);
        {
          CCritSecLock lock(m_queueLock);
          m_busy.erase(request->channel);
        }
        // One channel has just become free, so a request held back for it may now be runnable.
        m_queued.Set();
      });
      continue;
    }
    // Woken by a queued or finished request or the stop; the timeout only
    // bounds a lost wake.
    m_queued.TimedWait(1000);
  }
  // The request threads use this object, so the worker thread ends only after them.
  m_running.JoinAll();
  return 0;
}

std::unique_ptr<ConnRequest> CConnWorker::TakeRunnable() {
  CCritSecLock lock(m_queueLock);
  std::set<int> held = m_busy;
  for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
    // With channel 3 running and requests for 3, 5, 3 queued, the first is passed over and 5 is
    // taken.
    if (!held.insert((*it)->channel).second) continue;
    std::unique_ptr<ConnRequest> r = std::move(*it);
    m_queue.erase(it);
    m_busy.insert(r->channel);
    return r;
  }
  return nullptr;
}

void CConnWorker::Run(const ConnRequest& r) {
  int result;
  if (r.isConnect) {
    result = 0;
    if (r.valid) {
      result = m_pOwner->OpenChannel(r.userSessionNo, r.channel, r.server, r.port, r.postResult, r.closeArg,
                                     r.enableAudio, r.enableVideo);
      if (r.postResult) m_pOwner->PostConnectResult(r.channel, result == 0);
    }
  } else {
    result = 1;
    if (r.valid) result = m_pOwner->CloseChannel(r.channel, 1, r.closeArg);
  }
  Answer(r, result);
}

}  // namespace vistel
