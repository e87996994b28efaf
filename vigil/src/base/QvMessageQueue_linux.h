// CQvMessageQueue serialises the requests of one camera channel: any thread
// posts a request, and the queue's own dispatch thread hands them to a
// handler one at a time, in the order posted. A newer request supersedes
// queued older ones that it makes pointless (a new DESTROY drops queued
// CREATE, CONNECT, DESTROY and GOTO_PRESET requests, ...), so a burst of
// reconnects or a destroy does not replay stale work; a disconnect or destroy
// is never dropped for a later connect or create.
//
// A disconnect never waits behind a stuck request: while one is queued, the
// request being handled has its socket waits cancelled (the dispatch
// thread's CQvWaitCancel is raised), so a camera exchange in progress fails
// at once and the disconnect runs next. It is lowered when the last queued
// disconnect is taken.
//
// The ring holds 128 requests, superseded ones included until the dispatch
// thread passes them or a poster finds the ring full: that poster first drops
// the superseded slots. When the ring is still full it rewrites the overflow
// file "/tmp/YYYYMMDD.nmqN.log" (N the channel) and retries every 50 ms; it
// never drops a request that is still to be handled.
//
// Threads: PostMsg and PostQuitMsg from any thread; Create and Close from the
// owner's thread, never while another thread may post. The handler runs on
// the dispatch thread only, never twice at once, without the ring's lock.
//
// Parameter blocks: a request posted without a completion event hands its
// block (allocated with new BYTE[]) to the queue: the handler releases it
// with delete[], or the queue does when the request is superseded or left
// unhandled at Close. A request posted with an event keeps its block with the
// poster, who waits for the handler to signal the event; a superseded
// request's event is never signalled, so posters wait with a time-out.
#pragma once

#include <pthread.h>
#include <semaphore.h>

#include <atomic>

#include "base/LiteMsg.h"
#include "base/Types.h"
#include "base/WaitCancel_linux.h"
#include "base/wxutil_linux.h"

// One slot of the ring.
struct IPCamMsg {
  LITE_MSG msg;
  void* param;      // the parameter block or null
  int param_size;   // as the poster states it
  CQvEvent* event;  // the poster's completion event, or null
  BOOL invalid;     // superseded (or free): skipped by the dispatch thread
};

// The handler's result is ignored.
typedef int (*QV_MESSAGE_QUEUE_HANDLER)(LITE_MSG msg, void* param, int param_size, CQvEvent* event, long camID,
                                        void* context);

class CQvMessageQueue {
 public:
  static constexpr int kCapacity = 128;
  // How long a poster waits before it looks at a full ring again.
  static constexpr DWORD kFullRetryMs = 50;
  // How long Close waits for the dispatch thread before cancelling it.
  static constexpr DWORD kCloseWaitMs = 10000;

  CQvMessageQueue();
  // Closes a running queue.
  virtual ~CQvMessageQueue();
  CQvMessageQueue(const CQvMessageQueue&) = delete;
  CQvMessageQueue& operator=(const CQvMessageQueue&) = delete;

  // Starts the dispatch thread with an empty ring. FALSE for a null func or
  // when the thread already runs.
  BOOL Create(QV_MESSAGE_QUEUE_HANDLER func, long camID, void* pContext);
  // Queues a request; waits while the ring is full. FALSE when no dispatch
  // thread exists or the ring's semaphores fail.
  BOOL PostMsg(LITE_MSG msg, void* param, int param_size, CQvEvent* event);
  // Queues the quit request: the dispatch loop ends when it reaches it, and
  // requests queued after it are never handled. FALSE without a thread, and
  // (with an assertion line) when the quit was already posted.
  BOOL PostQuitMsg();
  // Ends the dispatch thread: posts the quit (unless already posted), waits
  // up to dwWaitMs for the loop to end, cancels it when it has not, joins it
  // and releases the blocks of requests left behind. The queue can then be
  // created again. FALSE when no thread exists or the quit cannot be posted.
  BOOL Close(DWORD dwWaitMs = kCloseWaitMs);
  // TRUE while a dispatch thread exists (also after its loop ended, until Close).
  BOOL Enabled() const { return m_hThread.load() != 0; }

 private:
  static void* InitialMsgProc(void* pv);
  DWORD MsgProc();
  // REQUIRES: the ring's lock is held.
  void SupersedeQueuedLocked(LITE_MSG msg);
  void WriteOverflowFile();
  // Closes the gaps of superseded slots, keeping the order of the others.
  void DropSupersededLocked();
  void ReleaseLeftoversLocked();
  // REQUIRES: the ring's lock is held. Counts a disconnect into or out of
  // the ring (delta +1 or -1) and raises or lowers the cancel to match.
  void CountDisconnectLocked(LITE_MSG msg, int delta);

  // Set by Create while no dispatch thread exists.
  QV_MESSAGE_QUEUE_HANDLER m_func;
  void* m_context;
  long m_camID;

  // Guarded by m_semMsgArrayModify (the ring's lock, value 1 when free).
  IPCamMsg m_msg_array[kCapacity];
  int m_next_to_insert;
  int m_msg_count;           // slots in use, superseded ones included
  int m_disconnects_queued;  // disconnects in the ring, superseded ones not
  // Raised while a disconnect is queued; the dispatch thread's waits watch it.
  CQvWaitCancel m_cancel;

  std::atomic<BOOL> m_quit_message_posted;
  sem_t m_semMessageAvailable;  // requests posted and not yet taken
  sem_t m_semMsgArrayModify;
  sem_t m_semQuit;  // raised once when the dispatch loop ends
  // Changed only by Create and Close; read by posters.
  std::atomic<pthread_t> m_hThread;
};
