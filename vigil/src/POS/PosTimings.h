// The waits of the point-of-sale receivers and taggers. The recorder runs
// with the defaults; tests shorten them. A receiver takes the values when it
// is made, a tagger's synchronous connect when it starts.
//
// Thread-safe.
#pragma once

#include "base/Types.h"

struct PosTimings {
  DWORD connectMs = 5000;          // each connect to a serial box
  DWORD readWaitMs = 500;          // wait for readable data, per connection and pass
  DWORD heartbeatLimitMs = 10000;  // heartbeat silence that counts as lost (strictly more)
  DWORD retryMs = 10000;           // between two connection attempts
  DWORD stopWaitMs = 10000;        // longest wait for the receiver thread to end
  DWORD syncConnectMs = 5000;      // a synchronous connect's wait for the box
  DWORD syncPollMs = 100;          // its poll interval
};

PosTimings GetPosTimings();
void SetPosTimings(const PosTimings& timings);

// TCP port of a serial box's heartbeat connection, on the data port's host.
constexpr int POS_HEARTBEAT_PORT = 5300;
