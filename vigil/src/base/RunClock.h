// Time the recorder ran: the tick count less the stalls of the whole process
// (a SIGSTOP, a paused machine, a swapping one), for every rule that counts
// a peer's silence.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "base/Types.h"

// Fed by beats from threads that run whatever a camera or a lock does (a
// pulse thread, the turns); a gap between two beats longer than the stall
// limit is a stall: nothing beat, so nothing ran. A stall is kept until the
// longest bound counted across it has passed since its end, and then
// forgotten, so no kept tick lies more than that far from now.
// Thread-safe.
class CRunClock {
 public:
  static constexpr DWORD kStallMs = 4000;
  // The longest wait counted across a stall: a viewer's read keeps a
  // sub-stream up for 59,999 ms.
  static constexpr DWORD kKeepMs = 60000;

  void Beat(DWORD now);
  // Milliseconds the recorder ran from then to now: the ticks between them
  // less the kept stalls among them; 0 when then is ahead of now.
  DWORD RanSince(DWORD then, DWORD now);
  // The end of the latest kept stall (0: none).
  DWORD ResumedAt(DWORD now);
  // Forgets every beat and stall (a test starting on a new clock).
  void Reset();

 private:
  struct Stall {
    DWORD end = 0;
    DWORD length = 0;
  };
  // Stalls are more than kStallMs long and do not overlap, so few fit in
  // the kept span.
  static constexpr int kKept = kKeepMs / kStallMs + 2;
  void PruneLocked(DWORD now);

  std::mutex m_mutex;
  bool m_seen = false;
  DWORD m_lastBeat = 0;
  Stall m_stalls[kKept];
  int m_count = 0;  // oldest first
};

// The process's clock of the recorder's run.
CRunClock& QvRunClock();
