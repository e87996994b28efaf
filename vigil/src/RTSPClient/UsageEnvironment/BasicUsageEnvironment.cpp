#include "RTSPClient/UsageEnvironment/BasicUsageEnvironment.h"

#include <signal.h>

#include <climits>

#include "base/Signals_linux.h"
#include "base/utils_text.h"

BasicUsageEnvironment* BasicUsageEnvironment::createNew(TaskScheduler& scheduler) {
  return new BasicUsageEnvironment(scheduler);
}

BasicTaskScheduler* BasicTaskScheduler::createNew() { return new BasicTaskScheduler(); }

namespace {

// A wake signal sent just before the loop's receive begins is lost; it is
// sent again after this long, a few times, and the receive's time-out
// bounds the rest.
constexpr unsigned kWakeSignalRepeatUs = 200;
constexpr int kMaxWakeSignals = 20;

}  // namespace

BasicTaskScheduler::BasicTaskScheduler()
    : fNextToken(1), fDataFlowing(True), fWakeSignalIn(False), fInReceive(false), fLoopThread(QvThreadHandle()) {}

BasicTaskScheduler::~BasicTaskScheduler() {}

TaskToken BasicTaskScheduler::scheduleDelayedTask(int64_t microseconds, TaskFunc* proc, void* clientData) {
  if (microseconds < 0) microseconds = 0;
  uintptr_t token = fNextToken++;
  int64_t due = nowMicroseconds() + microseconds;
  fTasks[token] = Task{due, proc, clientData};
  fQueue.emplace(due, token);
  return reinterpret_cast<TaskToken>(token);
}

void BasicTaskScheduler::unscheduleDelayedTask(TaskToken& prevTask) {
  uintptr_t token = reinterpret_cast<uintptr_t>(prevTask);
  prevTask = nullptr;
  auto it = fTasks.find(token);
  if (it == fTasks.end()) return;
  auto range = fQueue.equal_range(it->second.due);
  for (auto q = range.first; q != range.second; ++q) {
    if (q->second == token) {
      fQueue.erase(q);
      break;
    }
  }
  fTasks.erase(it);
}

void BasicTaskScheduler::setBackgroundHandling(int socketNum, int conditionSet, BackgroundHandlerProc* handler,
                                               void* clientData) {
  if (socketNum < 0) return;
  if (handler == nullptr || (conditionSet & SOCKET_READABLE) == 0) {
    fHandlers.erase(socketNum);
    fPoll.Unwatch(socketNum);
    return;
  }
  fHandlers[socketNum] = Handler{handler, clientData, (conditionSet & SOCKET_WAIT_IN_RECEIVE) != 0};
  fDataFlowing = True;
  fPoll.Watch(socketNum);
}

void BasicTaskScheduler::postTask(TaskFunc* proc, void* clientData) {
  {
    CQvAutoLock lock(&fPostLock);
    fPosted.push_back(Posted{proc, clientData});
  }
  fPoll.Wake();
  for (int sent = 0; sent < kMaxWakeSignals && fInReceive.load(); ++sent) {
    QvWakeThread(fLoopThread.load());
    SleepUs(kWakeSignalRepeatUs);
  }
}

Boolean BasicTaskScheduler::beginReceiveWait() {
  if (!fWakeSignalIn) {
    if (!QvLetWakeSignalIn()) return False;
    fLoopThread.store(QvThisThread());
    fWakeSignalIn = True;
  }
  // Raised before the posted work is looked at: a poster either finds it
  // raised or its work is seen here.
  fInReceive.store(true);
  CQvAutoLock lock(&fPostLock);
  if (fPosted.empty()) return True;
  fInReceive.store(false);
  return False;
}

void BasicTaskScheduler::endReceiveWait(Boolean timedOut) {
  fInReceive.store(false);
  if (timedOut) fDataFlowing = False;
}

BasicTaskScheduler::Handler* BasicTaskScheduler::ReceiveWaiter(int64_t waitUs) {
  if (fHandlers.size() != 1 || !fHandlers.begin()->second.waitInReceive || !fDataFlowing) return nullptr;
  if (waitUs < static_cast<int64_t>(kReceiveWaitMs) * 1000) return nullptr;
  return &fHandlers.begin()->second;
}

void BasicTaskScheduler::doEventLoop(char* watchVariable) {
  for (;;) {
    if (watchVariable != nullptr && __atomic_load_n(watchVariable, __ATOMIC_ACQUIRE) != 0) break;
    SingleStep();
  }
}

void BasicTaskScheduler::SingleStep(int64_t maxDelayTime) {
  // Without a limit, wait until the next task is due or a second has passed,
  // so a loop with neither tasks nor wake-ups still looks at its watch variable.
  int64_t wait = maxDelayTime >= 0 ? maxDelayTime : 1000000;
  if (!fQueue.empty()) {
    int64_t untilDue = fQueue.begin()->first - nowMicroseconds();
    if (untilDue < wait) wait = untilDue < 0 ? 0 : untilDue;
  }
  {
    CQvAutoLock lock(&fPostLock);
    if (!fPosted.empty()) wait = 0;
  }
  if (Handler* waiter = ReceiveWaiter(wait)) {
    Handler h = *waiter;
    h.proc(h.clientData, SOCKET_READABLE | SOCKET_WAIT_IN_RECEIVE);
    RunDueTasks();
    RunPosted();
    return;
  }
  int64_t waitMs = (wait + 999) / 1000;
  if (waitMs > INT_MAX) waitMs = INT_MAX;
  int n = fPoll.Wait(static_cast<int>(waitMs));
  for (int i = 0; i < n; ++i) {
    // A handler may have turned off another socket's handling meanwhile.
    auto it = fHandlers.find(fPoll.ReadySocket(i));
    if (it == fHandlers.end()) continue;
    Handler h = it->second;
    if (h.waitInReceive) fDataFlowing = True;
    h.proc(h.clientData, SOCKET_READABLE);
  }
  RunDueTasks();
  RunPosted();
}

void BasicTaskScheduler::RunDueTasks() {
  int64_t now = nowMicroseconds();
  // Tasks scheduled by the tasks run here wait for the next step, so a task
  // that re-arms itself with no delay cannot starve the sockets.
  std::vector<uintptr_t> due;
  for (auto q = fQueue.begin(); q != fQueue.end() && q->first <= now; ++q) due.push_back(q->second);
  for (uintptr_t token : due) {
    auto it = fTasks.find(token);
    if (it == fTasks.end()) continue;  // cancelled by an earlier task
    Task t = it->second;
    TaskToken tok = reinterpret_cast<TaskToken>(token);
    unscheduleDelayedTask(tok);
    t.proc(t.clientData);
  }
}

void BasicTaskScheduler::RunPosted() {
  std::vector<Posted> posted;
  {
    CQvAutoLock lock(&fPostLock);
    posted.swap(fPosted);
  }
  for (const Posted& p : posted) p.proc(p.clientData);
}
