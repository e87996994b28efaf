// Sub-stream pacing of the camera-family kit: which pictures of a stream
// also go to a reduced sub-stream.
//
// CCamRatePacer paces by picture size: after a delivery of a picture of n
// bytes the next may follow after 1000 / rate ms, rate = reference / n
// pictures per second, kept within 0.1 and 10 (so a larger picture is sent
// less often). CCamEveryNth passes the first of every n pictures.
//
// Times are GetMsCount values passed in by the caller, so tests move them.
// Not thread-safe: owned by one receiver thread.
#pragma once

#include "base/Types.h"

class CCamRatePacer {
 public:
  // reference: bytes per second the sub-stream may take (37,500 or 12,500).
  explicit CCamRatePacer(double reference) : m_reference(reference) {}

  // Starts at rate 1.0: interval 1000 ms from now.
  void Start(DWORD now);
  // TRUE when more than the interval passed since the last delivery.
  bool Due(DWORD now) const { return now - m_last > m_interval; }
  // Records a delivery at now of a picture of length bytes.
  void Delivered(DWORD now, int length);
  DWORD Interval() const { return m_interval; }

 private:
  double m_reference;
  DWORD m_last = 0;
  DWORD m_interval = 1000;
};

class CCamEveryNth {
 public:
  explicit CCamEveryNth(int n) : m_n(n > 0 ? n : 1) {}
  void Reset() { m_count = 0; }
  // TRUE for the 1st, (n+1)th, ... call since Reset.
  bool Next() { return m_count++ % m_n == 0; }

 private:
  int m_n;
  unsigned m_count = 0;
};
