#include "Vistel/live/ArrivalPacer.h"

#include <algorithm>
#include <cmath>

namespace vistel {

double CArrivalPacer::Due(double nowMs) {
  // Gaps of a stream: a burst's, a stall's or (once the mean is known) a
  // lost picture's are left out of the mean.
  constexpr double kShortestMs = 10, kLongestMs = 100;
  constexpr unsigned kKnown = 8;
  const double gap = nowMs - m_lastArrivalMs;
  if (m_bStarted && gap >= kShortestMs && gap <= kLongestMs && (m_gaps < kKnown || gap < 1.8 * m_stepMs)) {
    // The plain mean of the first gaps, then a running one.
    m_gaps = std::min(m_gaps + 1, 32u);
    m_stepMs += (gap - m_stepMs) / m_gaps;
  }
  const bool stalled = m_bStarted && gap > 2 * kLongestMs;
  m_bStarted = true;
  m_lastArrivalMs = nowMs;
  // While the step is learnt, and after a stall, the grid starts again at
  // each picture, shown as it comes: its lateness would say nothing of the
  // stream's jitter.
  if (m_gaps < kKnown || stalled) {
    m_gridMs = nowMs;
    return nowMs;
  }
  double grid = m_gridMs + m_stepMs;
  double late = nowMs - grid;
  if (late > 0.75 * m_stepMs) {
    const double skipped = std::floor(late / m_stepMs + 0.25);
    grid += skipped * m_stepMs;
    late -= skipped * m_stepMs;
  }
  if (late < 0) {
    // The grid lies along the earliest arrivals.
    grid = nowMs;
    late = 0;
  } else {
    // and creeps after the later ones, so a step a little short of the
    // stream's does not leave them ever further behind.
    grid += late / 16;
  }
  m_gridMs = grid;
  m_late[static_cast<size_t>(m_nextLate)] = late;
  m_nextLate = (m_nextLate + 1) % kWindow;
  m_nLate = std::min(m_nLate + 1, kWindow);
  std::array<double, kWindow> sorted = m_late;
  const int covered = std::max(m_nLate - 1 - kUncovered, 0);
  std::nth_element(sorted.begin(), sorted.begin() + covered, sorted.begin() + m_nLate);
  const double wanted = std::clamp(sorted[static_cast<size_t>(covered)] - kSlackMs, 0.0, kMostDelayMs);
  // Up at once, down a little a picture: a delay that fell at once would
  // cut the hold before short.
  m_delayMs = wanted >= m_delayMs ? wanted : std::max(wanted, m_delayMs - 1);
  return std::clamp(grid + m_delayMs, nowMs, nowMs + kMostDelayMs);
}

}  // namespace vistel
