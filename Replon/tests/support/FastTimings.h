// Short waits for the stream client tests: a silent peer fails a request
// in a fraction of a second.
#pragma once

#include "Replon/net/RTSPClient.h"

namespace playertest {

inline replon::RtspClientTimings FastStreamTimings() {
  replon::RtspClientTimings t;
  t.connectMs = 1000;
  t.replyMs = 400;
  t.shortReplyMs = 400;
  t.packetMs = 400;
  t.idleStepMs = 20;
  return t;
}

}  // namespace playertest
