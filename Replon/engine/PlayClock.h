// CPlayClock: the engine's one playback clock, ms from the range's begin,
// and the tick-count reading it was last moved at. Playing, each tick
// moves it by the time since that reading, times the speed, backward when
// reversed; while it does not play the reading follows the tick count, so
// play goes on from where it stood. A reading of 0 starts the clock again
// at 0 on the next tick that plays.
//
// Threads: the engine thread moves it (a test's own thread while the
// engine's is not started), and a caller's seek sets it at once before
// the engine positions the channels; each field is atomic on its own, and
// any thread reads the time and the reading.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "base/Types.h"

namespace replon {

class CPlayClock {
 public:
  int32_t Time() const { return m_nPlayTime.load(); }
  // The tick count the clock was read at last (0: started anew).
  DWORD LastTick() const { return m_dwLastTick.load(); }
  // Moved since the tick last looked (ClearMoved).
  bool Moved() const { return m_bClockMoved.load(); }
  void MarkMoved() { m_bClockMoved = true; }
  void ClearMoved() { m_bClockMoved = false; }

  // To ms, read at now.
  void Set(int32_t ms, DWORD now) {
    m_dwLastTick = now;
    m_nPlayTime = ms;
    m_bClockMoved = true;
  }
  // To 0, started anew by the next tick that plays.
  void Reset() {
    m_dwLastTick = 0;
    m_nPlayTime = 0;
    m_bClockMoved = true;
  }
  // Forward by ms, at most to end; back by ms, at most to 0; read at now.
  void Advance(int32_t ms, int32_t end, DWORD now) { Set(std::min(m_nPlayTime.load() + ms, end), now); }
  void Retreat(int32_t ms, DWORD now) { Set(std::max(m_nPlayTime.load() - ms, 0), now); }
  // Read at now without moving: a clock that does not play, or one held
  // (for pictures still due) stands there.
  void Stand(DWORD now) { m_dwLastTick = now; }
  // The tick's move while playing: by the time since the last reading,
  // times speed, backward when reverse; a clock started anew begins at 0.
  void Run(DWORD now, float speed, bool reverse) {
    if (m_dwLastTick.load() == 0) {
      Set(0, now);
      return;
    }
    const DWORD elapsed = now - m_dwLastTick.load();  // wraps like the tick count
    const int delta = static_cast<int>(static_cast<double>(elapsed) * speed);
    Set(m_nPlayTime.load() + (reverse ? -delta : delta), now);
  }
  // Put at ms without a reading (the fast search's own time line).
  void Place(int32_t ms) { m_nPlayTime = ms; }

 private:
  std::atomic<int32_t> m_nPlayTime{0};
  std::atomic<DWORD> m_dwLastTick{0};
  std::atomic<bool> m_bClockMoved{false};
};

}  // namespace replon
