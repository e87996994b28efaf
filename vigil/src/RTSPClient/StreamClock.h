// StreamClock: a stream's presentation times (the camera's RTP time stamps,
// mapped to the wall clock through the session's first packets or its RTCP
// sender reports) put on the recorder's millisecond tick count, so a frame
// read late (a backlog after a stall) keeps the camera's spacing.
//
// A frame that would stand more than kMaxPictureLagMs before its arrival
// (the camera's clock drifted past the bound, a backlog older than it)
// starts the mapping again from that frame's arrival; one that would stand
// after its own arrival or before the previous frame (an RTCP report
// remapped the stream, the camera's clock was set ahead or back) starts it
// again one spacing (the last seen) after the previous frame, never after
// its arrival, so a remap at the start or in the middle of a backlog keeps
// the backlog's spacing. A stream quiet for the bound's length starts it
// again from arrival too.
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
  DWORD m_lastStepMs = 0;   // between the last two frames that needed no remap
  DWORD m_lastArrivalMs = 0;
};
