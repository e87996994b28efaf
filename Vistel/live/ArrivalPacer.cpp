#include "Vistel/live/ArrivalPacer.h"

#include <algorithm>
#include <cmath>

namespace vistel {

double CArrivalPacer::Due(double nowMs) {
  // The step is the stream's rate over the last arrivals, in which
  // the jitter of each cancels out (a mean of the gaps would lean to the
  // short ones behind a late picture, once the long ones are left out as
  // lost pictures' or a stall's).
  constexpr double kStallMs = 200;
  constexpr int kLearn = 8;
  if (m_nArrivals > 0 && nowMs - m_lastArrivalMs > kStallMs) m_nArrivals = 0;
  m_lastArrivalMs = nowMs;
  m_arrivals[static_cast<size_t>(m_nextArrival)] = nowMs;
  m_nextArrival = (m_nextArrival + 1) % kRateWindow;
  m_nArrivals = std::min(m_nArrivals + 1, kRateWindow);
  // While the step is learnt (after a stall too) each picture is shown as
  // it comes and starts the grid again: its lateness would say nothing of
  // the stream's jitter.
  if (m_nArrivals < kLearn) {
    m_gridMs = nowMs;
    return nowMs;
  }
  const double oldest = m_arrivals[static_cast<size_t>((m_nextArrival - m_nArrivals + kRateWindow) % kRateWindow)];
  m_stepMs = (nowMs - oldest) / (m_nArrivals - 1);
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
