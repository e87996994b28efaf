// CArrivalPacer: when each picture of one live stream is due on the screen.
//
// Pictures come unevenly: a key picture decodes longer and the one after it
// comes right behind it; drawn on arrival they would be held short and
// long by turns. Each picture is due on an even grid, the step the
// stream's rate over its recent arrivals, laid along the earliest ones,
// plus a delay: the most a recent picture came behind its grid point, the
// latest one or kUncovered left out, less the slack a hold of one period
// has (each picture left out costs two holds off the period, the one
// before it and its own). A steady stream is shown almost as it comes; a
// jittery one waits as long as its jitter needs, and never more than
// kMostDelayMs. A picture most of a step or more behind its grid point
// comes after lost ones: it takes the grid point it is nearest; after a
// stall the grid starts again.
//
// Not thread-safe: its owner's lock guards it. Times in ms of any one
// steady clock, given by the caller.
#pragma once

#include <array>

namespace vistel {

class CArrivalPacer {
 public:
  // The most a picture waits after it came.
  static constexpr double kMostDelayMs = 40;
  // How far a picture may come behind the delayed grid and still be held
  // about one period: the hold before it grows by that, its own shrinks.
  static constexpr double kSlackMs = 5;
  // Arrivals whose lateness sets the delay (about four seconds at 30 a
  // second: the last key picture's long decode is among them).
  static constexpr int kWindow = 128;
  // The latest of them the delay does not wait for: one in kWindow is
  // under one in a hundred, two holds in one of fifty.
  static constexpr int kUncovered = 1;

  // A picture came at nowMs: when it is due, never before nowMs.
  double Due(double nowMs);
  // The step (0: none yet) and the delay now.
  double StepMs() const { return m_stepMs; }
  double DelayMs() const { return m_delayMs; }
  void Reset() { *this = CArrivalPacer(); }

 private:
  double m_stepMs = 0;
  double m_lastArrivalMs = 0;
  // The arrivals the step is taken over (about a second: a camera that
  // changes its rate is followed soon).
  static constexpr int kRateWindow = 32;
  std::array<double, kRateWindow> m_arrivals{};  // the last ones, a ring
  int m_nArrivals = 0, m_nextArrival = 0;
  double m_gridMs = 0;  // the grid point of the last picture
  double m_delayMs = 0;
  std::array<double, kWindow> m_late{};  // behind the grid, a ring
  int m_nLate = 0, m_nextLate = 0;
};

}  // namespace vistel
