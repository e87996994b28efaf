// The message bus of the clients: numeric window handles whose messages run
// on the thread that owns the window, thread messages, and window timers.
//
// A CMessageLoop belongs to the thread that constructed it; windows are
// created on a loop and their procedure runs only on that thread, from
// GetMessage/DispatchMessage (posted messages, timers) or from a SendMessage
// reaching it. A thread blocked in SendMessage to another thread still
// answers messages sent to its own windows, so two loops sending to each
// other do not deadlock. A loop driven by another event loop (a Qt window)
// sets a wake handler, pumps with DispatchPending when woken, and arms its
// own timer from NextTimerMs.
//
// Order on one loop: sent messages first, then posted ones in posting
// order, then due timers. A timer is not queued: it fires when the loop
// finds it due (at most once per wait, no pile-up), reading the clock seam
// (base/QvClock.h) so tests move time instead of sleeping.
//
// Thread-safe: every free function may be called from any thread.
#pragma once

#include <functional>
#include <memory>

#include "clientkit/platform/WinTypes.h"

namespace clientkit {

using WindowProc = std::function<LRESULT(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)>;
using ThreadMessageProc = std::function<void(const MSG& msg)>;

struct LoopState;

class CMessageLoop {
 public:
  CMessageLoop();
  // Destroys the loop's windows and timers; senders still waiting on it get 0.
  ~CMessageLoop();
  CMessageLoop(const CMessageLoop&) = delete;
  CMessageLoop& operator=(const CMessageLoop&) = delete;

  // The loop's number for PostThreadMessage (never 0, never reused).
  DWORD Id() const;
  // The loop of the calling thread, null when it has none.
  static CMessageLoop* Current();

  // Thread messages (hwnd 0) other than WM_QUIT go here from DispatchMessage.
  void SetThreadMessageProc(ThreadMessageProc proc);
  // Called, on the thread that caused it, whenever a message is queued or
  // sent to this loop or one of its timers is set: it should arrange for
  // DispatchPending to run on the loop's thread, and do nothing more.
  void SetWakeHandler(std::function<void()> wake);
  // Milliseconds on the clock seam until the next timer is due (0 when one
  // is due now), -1 without timers.
  int NextTimerMs();

  // Waits for the next posted message or due timer, answering sent messages
  // meanwhile. FALSE for WM_QUIT (msg then holds it: wParam is the code).
  BOOL GetMessage(MSG& msg);
  // As GetMessage without waiting: FALSE when nothing is ready. With remove
  // false the message stays queued (a due timer stays due).
  BOOL PeekMessage(MSG& msg, bool remove);
  // Runs the window procedure (or the thread-message procedure); 0 for a
  // window that no longer exists.
  LRESULT DispatchMessage(const MSG& msg);
  // GetMessage and DispatchMessage until WM_QUIT; returns its code.
  int Run();
  // Dispatches what is ready now without waiting; returns how many ran.
  // Stops before a WM_QUIT, which stays queued.
  int DispatchPending();

 private:
  friend struct LoopAccess;
  std::shared_ptr<LoopState> m_state;
};

// A window on loop; its procedure runs on the loop's thread. Handles are
// never reused within a process.
HWND CreateMessageWindow(CMessageLoop& loop, WindowProc proc);
// Removes the window and its timers; messages still queued for it are
// dropped. FALSE for an unknown handle.
BOOL DestroyMessageWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);

// Queues the message on the window's loop; FALSE for an unknown window.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Posts a record allocated by the caller as wParam. The window procedure
// owns it once it runs; when the message cannot be delivered (no such
// window now or at dispatch, or its loop ends first) the bus frees it with
// freeRecord, so records never outlive a window that is gone.
BOOL PostMessageRecord(HWND hwnd, UINT msg, void* record, void (*freeRecord)(void*), LPARAM lParam);
// Runs the window procedure on its loop's thread and returns its result
// (directly when called on that thread). 0 for an unknown window or when
// the loop ends before it answers.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Queues a thread message on the loop numbered threadId; FALSE when no such
// loop exists.
BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
// Posts WM_QUIT with code to the calling thread's loop.
void PostQuitMessage(int code);

// WM_TIMER (wParam = id) every elapseMs on the clock seam, first elapseMs
// from now; setting an id again restarts it. Returns id, or 0 for an
// unknown window or an id of 0.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs);
// FALSE when the window has no such timer.
BOOL KillTimer(HWND hwnd, UINT_PTR id);
// A parked timer keeps its period and its steps but neither fires nor
// wakes its loop; unparked, it fires on its next step after now, as if it
// had run all along. For a timer whose job is nothing for a while (no
// device to poll). Setting the timer again unparks it. FALSE when the
// window has no such timer.
BOOL ParkTimer(HWND hwnd, UINT_PTR id, bool parked);

}  // namespace clientkit
