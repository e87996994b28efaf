// CQvEventSet: the kernel's set of sockets one loop waits on, each for being
// readable or writable, each with a pointer of the loop's own that the wait
// hands back. Where CEventPoll (EventPoll_linux.h) waits for readable
// sockets only, this serves a loop that also waits for room to write.
//
// Add, Modify, Remove and Wait run on the loop's thread; a socket closed
// while in the set leaves it by itself.
#pragma once

#include <stdint.h>

// What an entry waits for (the kernel's own bits).
constexpr uint32_t kQvEventReadable = 0x001;
constexpr uint32_t kQvEventWritable = 0x004;
// Edge-triggered: reported once per change, not while it lasts.
constexpr uint32_t kQvEventEdge = 1u << 31;

class CQvEventSet {
 public:
  CQvEventSet() = default;
  ~CQvEventSet();
  CQvEventSet(const CQvEventSet&) = delete;
  CQvEventSet& operator=(const CQvEventSet&) = delete;

  // Makes the set; false when the kernel gives none.
  bool Open();

  // false (errno) when the kernel refuses, e.g. for a closed socket or one
  // already in (Add) or not in (Modify, Remove) the set.
  bool Add(int fd, uint32_t events, void* data);
  bool Modify(int fd, uint32_t events, void* data);
  bool Remove(int fd);

  // Waits up to timeoutMs (< 0: no limit) for entries to be ready and
  // stores up to max of their pointers in ready. The count, 0 on time-out,
  // -1 on failure (a signal included).
  int Wait(void** ready, int max, int timeoutMs);

 private:
  int m_fd = -1;  // set once by Open
};
