#include "clientkit/platform/MessageBus.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/QvClock.h"

namespace clientkit {

namespace {

// The longest real wait of a loop with timers: a test clock that moves is
// noticed within this time.
constexpr uint64_t kTimerSliceMs = 20;

struct SentItem {
  MSG msg;
  LRESULT result = 0;
  bool done = false;
  // Where the sender waits: its own loop's lock and condition when it has a
  // loop (so it can answer messages sent to it meanwhile), else these.
  std::mutex ownMu;
  std::condition_variable ownCv;
  std::mutex* waitMu = nullptr;
  std::condition_variable* waitCv = nullptr;
  std::shared_ptr<LoopState> keep;  // keeps waitMu and waitCv alive
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  uint64_t periodMs;
  uint64_t dueMs;
  bool parked = false;
};

}  // namespace

struct LoopState {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentItem>> sent;
  std::vector<Timer> timers;
  std::thread::id owner;
  DWORD id = 0;
  bool closed = false;
  ThreadMessageProc threadProc;
  std::function<void()> wake;
};

struct LoopAccess {
  static const std::shared_ptr<LoopState>& Get(const CMessageLoop& loop) { return loop.m_state; }
};

namespace {

struct WindowEntry {
  std::weak_ptr<LoopState> loop;
  std::shared_ptr<WindowProc> proc;
};

struct Registry {
  std::mutex mu;
  std::unordered_map<HWND, WindowEntry> windows;
  std::unordered_map<DWORD, std::weak_ptr<LoopState>> loops;
  HWND nextHwnd = 0x100;
  DWORD nextLoop = 1;
};

Registry& Reg() {
  static Registry reg;
  return reg;
}

thread_local CMessageLoop* t_current = nullptr;

bool FindWindow(HWND hwnd, std::shared_ptr<LoopState>* loop, std::shared_ptr<WindowProc>* proc) {
  Registry& reg = Reg();
  std::lock_guard<std::mutex> g(reg.mu);
  auto it = reg.windows.find(hwnd);
  if (it == reg.windows.end()) return false;
  if (loop) *loop = it->second.loop.lock();
  if (proc) *proc = it->second.proc;
  return true;
}

void DropMessage(const MSG& msg) {
  if (msg.freeRecord != nullptr) msg.freeRecord(reinterpret_cast<void*>(msg.wParam));
}

LRESULT CallWindow(const MSG& msg) {
  std::shared_ptr<WindowProc> proc;
  if (!FindWindow(msg.hwnd, nullptr, &proc) || !proc) {
    DropMessage(msg);
    return 0;
  }
  return (*proc)(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

void Complete(const std::shared_ptr<SentItem>& item, LRESULT result) {
  {
    std::lock_guard<std::mutex> g(*item->waitMu);
    item->result = result;
    item->done = true;
  }
  item->waitCv->notify_all();
}

void RunSent(const std::shared_ptr<SentItem>& item) { Complete(item, CallWindow(item->msg)); }

// Tells a loop driven from outside that it has work; called without locks.
void Wake(LoopState& loop) {
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> g(loop.mu);
    wake = loop.wake;
  }
  if (wake) wake();
}

bool Enqueue(const std::shared_ptr<LoopState>& loop, const MSG& msg) {
  if (!loop) return false;
  {
    std::lock_guard<std::mutex> g(loop->mu);
    if (loop->closed) return false;
    loop->posted.push_back(msg);
  }
  loop->cv.notify_all();
  Wake(*loop);
  return true;
}

// The next message of the loop: sent messages are answered on the way.
// stopAtQuit leaves a WM_QUIT queued and reports nothing.
bool NextMessage(LoopState& s, MSG& out, bool wait, bool remove, bool stopAtQuit) {
  std::unique_lock<std::mutex> lk(s.mu);
  for (;;) {
    if (!s.sent.empty()) {
      std::shared_ptr<SentItem> item = s.sent.front();
      s.sent.pop_front();
      lk.unlock();
      RunSent(item);
      lk.lock();
      continue;
    }
    if (!s.posted.empty()) {
      if (stopAtQuit && s.posted.front().message == WM_QUIT) return false;
      out = s.posted.front();
      if (remove) s.posted.pop_front();
      return true;
    }
    const uint64_t now = QvClock().MonotonicMs();
    Timer* due = nullptr;
    uint64_t earliest = UINT64_MAX;
    for (Timer& t : s.timers) {
      if (t.parked) continue;
      if (t.dueMs <= now && (due == nullptr || t.dueMs < due->dueMs)) due = &t;
      earliest = std::min(earliest, t.dueMs);
    }
    if (due != nullptr) {
      out = MSG{due->hwnd, WM_TIMER, due->id, 0};
      if (remove) due->dueMs = now + due->periodMs;
      return true;
    }
    if (!wait) return false;
    if (earliest == UINT64_MAX) {
      s.cv.wait(lk);
    } else {
      const uint64_t ms = std::min(earliest - now, kTimerSliceMs);
      s.cv.wait_for(lk, std::chrono::milliseconds(ms));
    }
  }
}

}  // namespace

CMessageLoop::CMessageLoop() : m_state(std::make_shared<LoopState>()) {
  m_state->owner = std::this_thread::get_id();
  Registry& reg = Reg();
  {
    std::lock_guard<std::mutex> g(reg.mu);
    m_state->id = reg.nextLoop++;
    reg.loops[m_state->id] = m_state;
  }
  t_current = this;
}

CMessageLoop::~CMessageLoop() {
  Registry& reg = Reg();
  {
    std::lock_guard<std::mutex> g(reg.mu);
    reg.loops.erase(m_state->id);
    for (auto it = reg.windows.begin(); it != reg.windows.end();) {
      if (it->second.loop.lock() == m_state) {
        it = reg.windows.erase(it);
      } else {
        ++it;
      }
    }
  }
  std::deque<std::shared_ptr<SentItem>> waiting;
  std::deque<MSG> dropped;
  {
    std::lock_guard<std::mutex> g(m_state->mu);
    m_state->closed = true;
    m_state->timers.clear();
    dropped.swap(m_state->posted);
    waiting.swap(m_state->sent);
  }
  for (const MSG& m : dropped) DropMessage(m);
  for (const auto& item : waiting) Complete(item, 0);
  if (t_current == this) t_current = nullptr;
}

DWORD CMessageLoop::Id() const { return m_state->id; }

CMessageLoop* CMessageLoop::Current() { return t_current; }

void CMessageLoop::SetThreadMessageProc(ThreadMessageProc proc) {
  std::lock_guard<std::mutex> g(m_state->mu);
  m_state->threadProc = std::move(proc);
}

void CMessageLoop::SetWakeHandler(std::function<void()> wake) {
  std::lock_guard<std::mutex> g(m_state->mu);
  m_state->wake = std::move(wake);
}

int CMessageLoop::NextTimerMs() {
  std::lock_guard<std::mutex> g(m_state->mu);
  uint64_t earliest = UINT64_MAX;
  for (const Timer& t : m_state->timers)
    if (!t.parked) earliest = std::min(earliest, t.dueMs);
  if (earliest == UINT64_MAX) return -1;
  const uint64_t now = QvClock().MonotonicMs();
  return earliest <= now ? 0 : static_cast<int>(std::min<uint64_t>(earliest - now, INT32_MAX));
}

BOOL CMessageLoop::GetMessage(MSG& msg) {
  NextMessage(*m_state, msg, true, true, false);
  return msg.message == WM_QUIT ? FALSE : TRUE;
}

BOOL CMessageLoop::PeekMessage(MSG& msg, bool remove) {
  return NextMessage(*m_state, msg, false, remove, false) ? TRUE : FALSE;
}

LRESULT CMessageLoop::DispatchMessage(const MSG& msg) {
  if (msg.hwnd != 0) return CallWindow(msg);
  if (msg.message == WM_QUIT) return 0;
  ThreadMessageProc proc;
  {
    std::lock_guard<std::mutex> g(m_state->mu);
    proc = m_state->threadProc;
  }
  if (proc) proc(msg);
  return 0;
}

int CMessageLoop::Run() {
  MSG msg;
  while (GetMessage(msg)) DispatchMessage(msg);
  return static_cast<int>(msg.wParam);
}

int CMessageLoop::DispatchPending() {
  int count = 0;
  MSG msg;
  while (NextMessage(*m_state, msg, false, true, true)) {
    DispatchMessage(msg);
    ++count;
  }
  return count;
}

HWND CreateMessageWindow(CMessageLoop& loop, WindowProc proc) {
  Registry& reg = Reg();
  std::lock_guard<std::mutex> g(reg.mu);
  const HWND hwnd = reg.nextHwnd++;
  reg.windows[hwnd] = WindowEntry{LoopAccess::Get(loop), std::make_shared<WindowProc>(std::move(proc))};
  return hwnd;
}

BOOL DestroyMessageWindow(HWND hwnd) {
  std::shared_ptr<LoopState> loop;
  {
    Registry& reg = Reg();
    std::lock_guard<std::mutex> g(reg.mu);
    auto it = reg.windows.find(hwnd);
    if (it == reg.windows.end()) return FALSE;
    loop = it->second.loop.lock();
    reg.windows.erase(it);
  }
  if (loop) {
    std::lock_guard<std::mutex> g(loop->mu);
    auto& t = loop->timers;
    t.erase(std::remove_if(t.begin(), t.end(), [hwnd](const Timer& x) { return x.hwnd == hwnd; }), t.end());
  }
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return FindWindow(hwnd, nullptr, nullptr) ? TRUE : FALSE; }

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<LoopState> loop;
  if (!FindWindow(hwnd, &loop, nullptr)) return FALSE;
  return Enqueue(loop, MSG{hwnd, msg, wParam, lParam}) ? TRUE : FALSE;
}

BOOL PostMessageRecord(HWND hwnd, UINT msg, void* record, void (*freeRecord)(void*), LPARAM lParam) {
  MSG m{hwnd, msg, reinterpret_cast<WPARAM>(record), lParam, freeRecord};
  std::shared_ptr<LoopState> loop;
  if (FindWindow(hwnd, &loop, nullptr) && Enqueue(loop, m)) return TRUE;
  DropMessage(m);
  return FALSE;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<LoopState> target;
  std::shared_ptr<WindowProc> proc;
  if (!FindWindow(hwnd, &target, &proc) || !target || !proc) return 0;
  if (target->owner == std::this_thread::get_id()) return (*proc)(hwnd, msg, wParam, lParam);

  auto item = std::make_shared<SentItem>();
  item->msg = MSG{hwnd, msg, wParam, lParam};
  std::shared_ptr<LoopState> self = t_current ? LoopAccess::Get(*t_current) : nullptr;
  if (self) {
    item->waitMu = &self->mu;
    item->waitCv = &self->cv;
    item->keep = self;
  } else {
    item->waitMu = &item->ownMu;
    item->waitCv = &item->ownCv;
  }
  {
    std::lock_guard<std::mutex> g(target->mu);
    if (target->closed) return 0;
    target->sent.push_back(item);
  }
  target->cv.notify_all();
  Wake(*target);

  std::unique_lock<std::mutex> lk(*item->waitMu);
  while (!item->done) {
    if (self && !self->sent.empty()) {
      std::shared_ptr<SentItem> in = self->sent.front();
      self->sent.pop_front();
      lk.unlock();
      RunSent(in);
      lk.lock();
      continue;
    }
    item->waitCv->wait(lk);
  }
  return item->result;
}

BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<LoopState> loop;
  {
    Registry& reg = Reg();
    std::lock_guard<std::mutex> g(reg.mu);
    auto it = reg.loops.find(threadId);
    if (it == reg.loops.end()) return FALSE;
    loop = it->second.lock();
  }
  return Enqueue(loop, MSG{0, msg, wParam, lParam}) ? TRUE : FALSE;
}

void PostQuitMessage(int code) {
  if (t_current == nullptr) return;
  Enqueue(LoopAccess::Get(*t_current), MSG{0, WM_QUIT, static_cast<WPARAM>(code), 0});
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs) {
  if (id == 0) return 0;
  std::shared_ptr<LoopState> loop;
  if (!FindWindow(hwnd, &loop, nullptr) || !loop) return 0;
  {
    std::lock_guard<std::mutex> g(loop->mu);
    if (loop->closed) return 0;
    const uint64_t period = elapseMs == 0 ? 1 : elapseMs;
    const uint64_t due = QvClock().MonotonicMs() + period;
    auto& t = loop->timers;
    auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
    if (it != t.end()) {
      it->periodMs = period;
      it->dueMs = due;
      it->parked = false;
    } else {
      t.push_back(Timer{hwnd, id, period, due});
    }
  }
  loop->cv.notify_all();
  Wake(*loop);
  return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::shared_ptr<LoopState> loop;
  if (!FindWindow(hwnd, &loop, nullptr) || !loop) return FALSE;
  std::lock_guard<std::mutex> g(loop->mu);
  auto& t = loop->timers;
  auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
  if (it == t.end()) return FALSE;
  t.erase(it);
  return TRUE;
}

BOOL ParkTimer(HWND hwnd, UINT_PTR id, bool parked) {
  std::shared_ptr<LoopState> loop;
  if (!FindWindow(hwnd, &loop, nullptr) || !loop) return FALSE;
  {
    std::lock_guard<std::mutex> g(loop->mu);
    auto& t = loop->timers;
    auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
    if (it == t.end()) return FALSE;
    if (it->parked == parked) return TRUE;
    it->parked = parked;
    if (parked) return TRUE;
    // The steps it slept through are skipped, not run late.
    const uint64_t now = QvClock().MonotonicMs();
    if (it->dueMs <= now) it->dueMs += ((now - it->dueMs) / it->periodMs + 1) * it->periodMs;
  }
  loop->cv.notify_all();
  Wake(*loop);
  return TRUE;
}

}  // namespace clientkit
