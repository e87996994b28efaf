// CQvWaitCancel lets one thread end the socket waits of another at once.
//
// A thread makes its waits cancellable by installing a cancel
// (QvSetThreadWaitCancel). While that cancel is raised, every wait of a
// CSocketHelper on the thread (connect, receive, send) ends at once as if
// its time had run out, so the call in progress fails instead of waiting for
// its peer; once lowered, waits run as usual again.
//
// Thread-safe: Set from any thread; waits on other threads see the change
// at once.
#pragma once

#include "base/Mutex.h"

class CQvWaitCancel {
 public:
  CQvWaitCancel();
  ~CQvWaitCancel();
  CQvWaitCancel(const CQvWaitCancel&) = delete;
  CQvWaitCancel& operator=(const CQvWaitCancel&) = delete;

  // Raises (true) or lowers (false) the cancel; the same state again is no
  // change.
  void Set(bool raised);
  // Readable while raised; -1 when none could be made (then nothing is ever
  // cancelled).
  int Fd() const { return m_fd; }

 private:
  CMutex m_mutex;
  bool m_raised GUARDED_BY(m_mutex) = false;
  const int m_fd;  // eventfd
};

// Makes cancel the calling thread's wait cancel (null: none). It must
// outlive the thread or be replaced first. (A plain setting, no scope
// object: a thread ended by pthread_cancel unwinds nothing for it.)
void QvSetThreadWaitCancel(const CQvWaitCancel* cancel);
// The descriptor a wait on this thread watches besides its socket; -1 when
// the thread has no cancel.
int QvThreadWaitCancelFd();
