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
  // the stream's spread.
  if (m_nArrivals < kLearn) {
    m_gridMs = nowMs;
    m_hasLast = false;
    return nowMs;
  }
  const double oldest = m_arrivals[static_cast<size_t>((m_nextArrival - m_nArrivals + kRateWindow) % kRateWindow)];
  m_stepMs = (nowMs - oldest) / (m_nArrivals - 1);
  double grid = m_gridMs + m_stepMs;
  double late = nowMs - grid;
  // Where its delayed slot lies.
  double slot = grid;
  // Later than the spread says pictures come (up to a step and a quarter):
  // after lost ones.
  const double raw = late;
  const bool skipped = late > 0.75 * m_stepMs + std::min(Latest(), 0.5 * m_stepMs);
  if (skipped) {
    const double steps = std::floor(late / m_stepMs + 0.25);
    grid += steps * m_stepMs;
    late -= steps * m_stepMs;
  }
  if (late < 0) {
    // The grid lies along the earliest arrivals: the picture before came
    // as much later than this one's grid as this one came early (one most
    // of a step late was taken for one after a lost picture: the next
    // tells). One taken for that but come before the grid point it was
    // given may as well be late: it waits for no later slot than its own.
    if (skipped) {
      slot = std::min(slot, nowMs);
    } else {
      if (m_hasLast && m_lastSkippedMs > 0 && -late > 0.5 * m_stepMs) SetLast(m_lastSkippedMs);
      else if (m_hasLast) GrowLast(-late);
      slot = nowMs;
    }
    grid = nowMs;
    late = 0;
  } else {
    // and creeps after the later ones, so a step a little short of the
    // stream's does not leave them ever further behind.
    grid += late / 16;
    slot = grid;
  }
  m_gridMs = grid;
  KeepLate(nowMs, late);
  m_lastSkippedMs = skipped ? raw : 0;
  const double wanted = Wanted();
  // Up at once, down a little a picture: a delay that fell at once would
  // cut the hold before short.
  m_delayMs = wanted >= m_delayMs ? wanted : std::max(wanted, m_delayMs - 1);
  return std::clamp(slot + m_delayMs, nowMs, nowMs + kMostDelayMs);
}

void CArrivalPacer::KeepLate(double nowMs, double late) {
  m_lastLateMs = late;
  m_late[static_cast<size_t>(m_nextLate)] = late;
  m_nextLate = (m_nextLate + 1) % kWindow;
  m_nLate = std::min(m_nLate + 1, kWindow);
  // Spans whose time has run are forgotten, all of them after a long
  // stall; only times of this run are compared.
  if (!m_spanBegun) {
    m_spanBegun = true;
    m_spanStartMs = nowMs;
  }
  for (int n = 0; n < kSpans && nowMs - m_spanStartMs >= kSpanMs; ++n) {
    m_span = (m_span + 1) % kSpans;
    m_spanMost[static_cast<size_t>(m_span)] = 0;
    m_spanStartMs += kSpanMs;
  }
  if (nowMs - m_spanStartMs >= kSpanMs) m_spanStartMs = nowMs;
  m_lastSpan = m_span;
  KeepInSpan(late);
  m_hasLast = true;
}

void CArrivalPacer::KeepInSpan(double late) {
  // Past what the long-hold delay can bring under two periods (1.75, where
  // a hold is nearer two than one): not paid for.
  if (late > 0.75 * m_stepMs + kLongHoldDelayMs) return;
  double& most = m_spanMost[static_cast<size_t>(m_lastSpan)];
  most = std::max(most, late);
}

void CArrivalPacer::GrowLast(double more) { SetLast(m_lastLateMs + more); }

void CArrivalPacer::SetLast(double late) {
  // Only the long-hold delay learns it: the one-period delay, raised at
  // once by every such word, would cut as many holds short as it evens.
  m_lastLateMs = late;
  KeepInSpan(late);
}

double CArrivalPacer::Latest() const { return *std::max_element(m_spanMost.begin(), m_spanMost.end()); }

double CArrivalPacer::Wanted() const {
  std::array<double, kWindow> sorted = m_late;
  const int covered = std::max(m_nLate - 1 - kUncovered, 0);
  std::nth_element(sorted.begin(), sorted.begin() + covered, sorted.begin() + m_nLate);
  const double onePeriod = sorted[static_cast<size_t>(covered)] - kSlackMs;
  const double noLongHold = std::min(Latest() - (kLongestHoldSteps - 1) * m_stepMs, kLongHoldDelayMs);
  return std::clamp(std::max(onePeriod, noLongHold), 0.0, kMostDelayMs);
}

}  // namespace vistel
