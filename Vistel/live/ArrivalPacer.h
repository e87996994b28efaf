// CArrivalPacer: when each picture of one live stream is due on the screen.
//
// Pictures come unevenly: a key picture decodes longer and the one after it
// comes right behind it; a sender that waits to fill its segments (Nagle's
// wait) ends a picture now and then most of a period late. Drawn on
// arrival they would be held short and long by turns. Each picture is due
// on an even grid, the step the stream's rate over its recent arrivals,
// laid along the earliest ones, plus a delay measured from how late the
// pictures came behind that grid (their spread):
//   - the delay that holds each picture about one period: the most a
//     recent picture came late, the latest one or kUncovered left out,
//     less the slack a hold of one period has (each picture left out costs
//     two holds off the period, the one before it and its own);
//   - never less than the delay that keeps every hold under
//     kLongestHoldSteps periods: the latest lateness of the last half
//     minute or so, less what such a hold has to spare, up to
//     kLongHoldDelayMs (every picture pays it). A rare late picture is then
//     held a little long, not two periods.
// A picture came late by what the one after it came early: the long-hold
// delay takes what that one says. A steady stream is shown as it comes; an uneven one waits
// the least its spread needs, and never more than kMostDelayMs. A picture
// later than the spread explains (most of a step more, at most a step and
// a quarter in all) comes after lost ones: it takes the grid point it is
// nearest, yet waits for no later slot than its own; after a stall the
// grid and the rate start again.
//
// Not thread-safe: its owner's lock guards it. Times in ms of any one
// steady clock (a double: no wrap), given by the caller.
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
  // Arrivals whose lateness sets the one-period delay (about four seconds
  // at 30 a second: the last key picture's long decode is among them).
  static constexpr int kWindow = 128;
  // The latest of them the delay does not wait for: one in kWindow is
  // under one in a hundred, two holds in one of fifty.
  static constexpr int kUncovered = 1;
  // The longest hold, in periods, of a picture the one-period delay does
  // not cover, bought with at most kLongHoldDelayMs of delay; the lateness
  // that bounds it is kept kSpans spans of kSpanMs (a span whose time has
  // run is forgotten). A picture so late that the most of that delay
  // would still leave it two periods on the screen buys none.
  static constexpr double kLongestHoldSteps = 1.5;
  static constexpr double kLongHoldDelayMs = 8;
  static constexpr double kSpanMs = 2000;
  static constexpr int kSpans = 16;

  // A picture came at nowMs: when it is due, never before nowMs nor after
  // nowMs + kMostDelayMs.
  double Due(double nowMs);
  // The step (0: none yet) and the delay now.
  double StepMs() const { return m_stepMs; }
  double DelayMs() const { return m_delayMs; }
  void Reset() { *this = CArrivalPacer(); }

 private:
  // Keeps a picture's lateness in both memories.
  void KeepLate(double nowMs, double late);
  // The last picture's lateness grows by more, or becomes late, in the
  // spans: what the next picture told of it.
  void GrowLast(double more);
  void SetLast(double late);
  // Into the newest span (m_lastSpan), where it counts.
  void KeepInSpan(double late);
  // The latest lateness the spans keep.
  double Latest() const;
  // The delay the kept lateness asks for, before the bound.
  double Wanted() const;

  double m_stepMs = 0;
  double m_lastArrivalMs = 0;
  // The arrivals the step is taken over (about a second: a camera that
  // changes its rate is followed soon).
  static constexpr int kRateWindow = 32;
  std::array<double, kRateWindow> m_arrivals{};  // the last ones, a ring
  int m_nArrivals = 0, m_nextArrival = 0;
  double m_gridMs = 0;  // the grid point of the last picture
  double m_delayMs = 0;
  bool m_hasLast = false;  // a lateness kept since the grid began
  // How late the last picture came behind its own grid point when it was
  // taken for one after lost pictures; 0: it was not.
  double m_lastSkippedMs = 0;
  std::array<double, kWindow> m_late{};  // behind the grid, a ring
  int m_nLate = 0, m_nextLate = 0;
  double m_lastLateMs = 0;  // the last picture's, as the spans know it
  // The latest of each span's arrivals, a ring; the newest span fills
  // from m_spanStartMs on.
  std::array<double, kSpans> m_spanMost{};
  int m_span = 0, m_lastSpan = 0;
  double m_spanStartMs = 0;
  bool m_spanBegun = false;
};

}  // namespace vistel
