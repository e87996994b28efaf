// CEventPoll waits for readable sockets of one event loop, with a wake-up
// that other threads may trigger.
//
// The watched set lives in the kernel (epoll) between waits, so a wait costs
// one system call, no allocation and no per-socket set-up: on a busy stream
// the loop waits hundreds of times a second. A socket closed while watched
// leaves the set by itself. Watch, Unwatch, Wait and ReadySocket run on the
// loop's own thread only; Wake may be called from any thread (it makes the
// current or next Wait return at once).
#pragma once

#include <cstddef>
#include <vector>

struct epoll_event;

class CEventPoll {
 public:
  CEventPoll();
  ~CEventPoll();
  CEventPoll(const CEventPoll&) = delete;
  CEventPoll& operator=(const CEventPoll&) = delete;

  // Adds sock to / removes it from the watched set (twice is as once).
  void Watch(int sock);
  void Unwatch(int sock);

  // Waits up to timeoutMs (< 0: no limit) until a watched socket is readable
  // (or has an error or hang-up, which a read then reports) or Wake is
  // called. Returns the count of ready sockets, 0 on time-out or wake-up, -1
  // on failure (a signal included). The ready ones are ReadySocket(0 ..
  // count - 1), in ascending order, until the next Wait; watching changes
  // meanwhile do not alter that list.
  int Wait(int timeoutMs);
  int ReadySocket(int i) const { return m_ready[static_cast<size_t>(i)]; }

  // Thread-safe.
  void Wake();

 private:
  // set once at construction
  int m_epollFd;  // -1 when none could be made (Wait then only sleeps)
  int m_wakeFd;   // eventfd; -1 when none could be made (Wake then does nothing)

  size_t m_watchedCount;
  std::vector<epoll_event> m_events;
  std::vector<int> m_ready;
};
