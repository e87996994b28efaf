// Short waits for the client tests: a silent peer fails a request in a
// fraction of a second.
#pragma once

#include <string>

#include "Replon/net/QVPPClient.h"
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

inline replon::QvppClientTimings FastQvppTimings() {
  replon::QvppClientTimings t;
  t.connectMs = 1000;
  t.byteMs = 300;
  t.replyMs = 500;
  return t;
}

inline std::string QvppUrl() { return "qvpp://127.0.0.1/"; }

}  // namespace playertest
