#include "base/RunClock.h"

#include <algorithm>

namespace {

// now - t as signed: ticks are only compared within 2^31 ms.
int64_t Ago(DWORD now, DWORD t) { return static_cast<int32_t>(now - t); }

}  // namespace

void CRunClock::Beat(DWORD now) {
  std::lock_guard<std::mutex> lock(m_mutex);
  PruneLocked(now);
  if (!m_seen) {
    m_seen = true;
    m_lastBeat = now;
    return;
  }
  const int64_t gap = Ago(now, m_lastBeat);
  if (gap <= 0) {
    // Another thread beat a little later already; a beat far "ahead" is
    // one from more than 2^31 ms ago, no span to count.
    if (gap < -static_cast<int64_t>(kStallMs)) m_lastBeat = now;
    return;
  }
  if (gap > static_cast<int64_t>(kStallMs)) {
    if (m_count == kKept) {
      std::copy(m_stalls + 1, m_stalls + kKept, m_stalls);
      --m_count;
    }
    m_stalls[m_count++] = Stall{now, static_cast<DWORD>(gap)};
  }
  m_lastBeat = now;
}

void CRunClock::PruneLocked(DWORD now) {
  int keep = 0;
  for (int i = 0; i < m_count; ++i) {
    const int64_t ago = Ago(now, m_stalls[i].end);
    if (ago >= 0 && ago <= static_cast<int64_t>(kKeepMs)) m_stalls[keep++] = m_stalls[i];
  }
  m_count = keep;
}

DWORD CRunClock::RanSince(DWORD then, DWORD now) {
  const int64_t span = Ago(now, then);
  if (span <= 0) return 0;
  std::lock_guard<std::mutex> lock(m_mutex);
  PruneLocked(now);
  int64_t ran = span;
  for (int i = 0; i < m_count; ++i) {
    const int64_t endAgo = Ago(now, m_stalls[i].end);
    const int64_t startAgo = endAgo + m_stalls[i].length;
    if (span > endAgo) ran -= std::min(span, startAgo) - endAgo;
  }
  return static_cast<DWORD>(std::max<int64_t>(ran, 0));
}

DWORD CRunClock::ResumedAt(DWORD now) {
  std::lock_guard<std::mutex> lock(m_mutex);
  PruneLocked(now);
  if (m_count == 0) return 0;
  const DWORD end = m_stalls[m_count - 1].end;
  return end != 0 ? end : 1;
}

void CRunClock::Reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_seen = false;
  m_lastBeat = 0;
  m_count = 0;
}

CRunClock& QvRunClock() {
  static CRunClock clock;
  return clock;
}
