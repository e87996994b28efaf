// StreamClock: a stream's presentation times (the camera's RTP time stamps,
// mapped to the wall clock through the session's first packets or its RTCP
// sender reports) put on the recorder's millisecond tick count, so a frame
// read late (a backlog after a stall) keeps the camera's spacing.
//
// The mapping is fixed by the freshest frame seen: a frame that would stand
// after its own arrival or more than kMaxPictureLagMs before it (the
// camera's clock jumped ahead or drifted past the bound) starts it again
// from that frame's arrival; one that would stand before the previous frame
// (the first RTCP report remapped the stream, the clock went back) starts
// it again from the previous frame's lag behind arrival. A stream quiet for
// the bound's length starts it again from arrival too.
//
// Threads: one stream thread.
#pragma once

#include "RTSPClient/UsageEnvironment/UsageEnvironment.h"
#include "base/Types.h"

class StreamClock {
 public:
  // The frame's time on the tick count: never after arrivalMs, at most
  // kMaxPictureLagMs before it.
  DWORD Stamp(const TimeVal& presentation, DWORD arrivalMs);

 private:
  bool m_anchored = false;
  DWORD m_offsetMs = 0;     // tick count minus presentation ms (modulo 2^32)
  DWORD m_lastStampMs = 0;  // valid while anchored
  DWORD m_lastArrivalMs = 0;
};
