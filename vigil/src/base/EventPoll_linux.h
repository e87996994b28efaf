// CEventPoll waits for readable sockets of one event loop, with a wake-up
// that other threads may trigger.
//
// The watched set is kept between waits, so a wait costs one system call and
// no allocation. Watch, Unwatch, Wait and ReadySocket run on the loop's own
// thread only; Wake may be called from any thread (it makes the current or
// next Wait return at once).
#pragma once

#include <cstddef>
#include <vector>

struct pollfd;

class CEventPoll {
 public:
  CEventPoll();
  ~CEventPoll();
  CEventPoll(const CEventPoll&) = delete;
  CEventPoll& operator=(const CEventPoll&) = delete;

  // Adds sock to / removes it from the watched set (twice is as once).
  void Watch(int sock);
  void Unwatch(int sock);
  size_t WatchedCount() const { return m_watched.size(); }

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
  int m_wakeFd;  // eventfd; -1 when none could be made (Wake then does nothing)

  std::vector<int> m_watched;  // ascending
  std::vector<pollfd> m_fds;   // m_watched, then the wake-up descriptor
  bool m_fdsStale;             // m_fds no longer matches m_watched
  std::vector<int> m_ready;
};
