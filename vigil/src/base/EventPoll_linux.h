// CEventPoll waits for readable sockets of one event loop, with a wake-up
// that other threads may trigger.
//
// Wait runs on the loop's own thread only; Wake may be called from any
// thread (it makes the current or next Wait return at once).
#pragma once

#include <vector>

class CEventPoll {
 public:
  CEventPoll();
  ~CEventPoll();
  CEventPoll(const CEventPoll&) = delete;
  CEventPoll& operator=(const CEventPoll&) = delete;

  // Waits up to timeoutMs (< 0: no limit) until one of socks is readable
  // (or has an error or hang-up, which a read then reports) or Wake is
  // called. ready receives one flag per socket. Returns the count of ready
  // sockets, 0 on time-out or wake-up, -1 on failure (a signal included).
  int Wait(const std::vector<int>& socks, std::vector<char>& ready, int timeoutMs);

  // Thread-safe.
  void Wake();

 private:
  // set once at construction
  int m_wakeFd;  // eventfd; -1 when none could be made (Wake then does nothing)
};
