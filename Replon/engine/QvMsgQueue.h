// The playback engine's command queue: callers on any thread append
// records; the engine thread takes them from the head, in arrival order,
// and runs each outside the lock. A record whose type became 0 was
// superseded by a later one of its kind and is skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <list>

#include "clientkit/platform/CriticalSection.h"

namespace replon {

struct QV_THREAD_MESSAGE {
  int type;         // command number; 0 superseded
  intptr_t param1;  // a channel (-1 all), or a heap record the handler frees
  intptr_t param2;  // a time in ms, a value or a pointer
};

class CQvMsgQueue {
 public:
  CQvMsgQueue() = default;
  virtual ~CQvMsgQueue() = default;
  CQvMsgQueue(const CQvMsgQueue&) = delete;
  CQvMsgQueue& operator=(const CQvMsgQueue&) = delete;

  // With supersede, every pending record of the same type becomes type 0.
  void Post(int type, intptr_t param1, intptr_t param2, bool supersede);
  // Takes the head record; false when the queue is empty.
  bool Take(QV_THREAD_MESSAGE& msg);
  int Count();
  // Called after every Post, outside the lock: wakes the thread that runs
  // the records. Set before any Post.
  void SetWake(std::function<void()> wake) { m_wake = std::move(wake); }

 private:
  clientkit::CCriticalSection m_lock;
  std::list<QV_THREAD_MESSAGE> m_list;
  std::function<void()> m_wake;
};

}  // namespace replon
