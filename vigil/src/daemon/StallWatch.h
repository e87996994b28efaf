// Time the recorder itself did not run, as one of its periodic threads sees
// it.
#pragma once

#include <cstdint>

#include "base/Types.h"

// Notices time a periodic thread did not run: the process stopped (a signal,
// a paused machine) or starved (swapping, a disk holding it). Fed with the
// tick at the start and the end of every turn; a gap longer than limit
// between two of them is a stall, and the tick that ends it the resume.
// Not thread-safe: one thread feeds and reads it.
class CStallWatch {
 public:
  explicit CStallWatch(DWORD limitMs) : m_limitMs(limitMs) {}
  void Observe(DWORD now) {
    if (m_seen && static_cast<int32_t>(now - m_lastMs) > static_cast<int32_t>(m_limitMs)) {
      m_resumedMs = now != 0 ? now : 1;
    }
    m_lastMs = now;
    m_seen = true;
  }
  // The end of the last stall; 0 before the first.
  DWORD ResumedAt() const { return m_resumedMs; }

 private:
  DWORD m_limitMs;
  bool m_seen = false;
  DWORD m_lastMs = 0;
  DWORD m_resumedMs = 0;
};
