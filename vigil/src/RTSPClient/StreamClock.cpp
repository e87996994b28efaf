#include "RTSPClient/StreamClock.h"

#include "core/DataCallback.h"

DWORD StreamClock::Stamp(const TimeVal& presentation, DWORD arrivalMs) {
  // Modulo 2^32, as the tick count runs: only differences are used.
  const DWORD ptMs = static_cast<DWORD>(presentation.tv_sec * 1000 + presentation.tv_usec / 1000);
  if (m_anchored && arrivalMs - m_lastArrivalMs < kMaxPictureLagMs) {
    const DWORD stamp = ptMs + m_offsetMs;
    const int32_t lag = static_cast<int32_t>(arrivalMs - stamp);
    const int32_t step = static_cast<int32_t>(stamp - m_lastStampMs);
    if (lag >= 0 && static_cast<DWORD>(lag) <= kMaxPictureLagMs && step >= 0) {
      m_lastStepMs = static_cast<DWORD>(step);
      m_lastStampMs = stamp;
      m_lastArrivalMs = arrivalMs;
      return stamp;
    }
    if (step < 0 || lag < 0) {
      // Gone back or ahead of arrival (an RTCP report remapped the stream,
      // a camera's clock was set): the camera's spacing across the remap is
      // lost, so the frame follows the previous one by the last spacing,
      // never after its arrival, and the frames after it keep the camera's
      // spacing from there. Not the previous frame's lag: after a stall that
      // lag is stale, and a backlog whose first frame remaps would be
      // stamped at its arrival, frame after frame.
      DWORD kept = m_lastStampMs + m_lastStepMs;
      if (static_cast<int32_t>(arrivalMs - kept) < 0) kept = arrivalMs;
      if (arrivalMs - kept <= kMaxPictureLagMs) {
        m_offsetMs = kept - ptMs;
        m_lastStampMs = kept;
        m_lastArrivalMs = arrivalMs;
        return kept;
      }
    }
  }
  m_anchored = true;
  m_offsetMs = arrivalMs - ptMs;
  m_lastStampMs = arrivalMs;
  m_lastArrivalMs = arrivalMs;
  return arrivalMs;
}
