// TimeQueue: the times (ms from a playback range's start) of the video
// frames one frame request produced.
//
// Thread-safe: push_back and size lock m_cs.
#pragma once

#include <cstdint>
#include <vector>

#include "base/wxutil_linux.h"

class TimeQueue {
 public:
  void push_back(int32_t t) {
    CQvAutoLock lock(&m_cs);
    m_times.push_back(t);
  }
  int size() {
    CQvAutoLock lock(&m_cs);
    return static_cast<int>(m_times.size());
  }
  // A copy of the times in order.
  std::vector<int32_t> Times() {
    CQvAutoLock lock(&m_cs);
    return m_times;
  }

 private:
  CQvCritSec m_cs;
  std::vector<int32_t> m_times GUARDED_BY(m_cs);
};
